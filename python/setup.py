"""Builds the velt package: the modules of velt/, the bindings generated
from ../exports/export_table.inc, and libvelt.so when one is built. Its
version is the project's (../CMakeLists.txt).

    pip install --no-build-isolation ./python
    pip install --no-build-isolation -e ./python     # the bindings generated into velt/

The library placed in the package is VELT_LIBRARY if set, else the source
tree's build/native/bin/libvelt.so (or build/bin/libvelt.so); without one the
package finds the library at run time (VELT_LIBRARY, or the source tree's build).
"""

import os
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # no wheel package: pip builds none either
    bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import build_bindings  # noqa: E402


def built_library():
    env = os.environ.get("VELT_LIBRARY")
    if env:
        return env
    for p in (os.path.join(TREE, "build", "native", "bin", "libvelt.so"),
              os.path.join(TREE, "build", "bin", "libvelt.so")):
        if os.path.isfile(p):
            return p
    return None


class BuildWithBindings(build_py):
    def run(self):
        super().run()
        table = os.environ.get("VELT_EXPORT_TABLE") or os.path.join(TREE, "exports", "export_table.inc")
        reference = build_bindings.default_reference(TREE)
        if getattr(self, "editable_mode", False):
            # An editable install imports velt/ itself: the generated modules go
            # there, and the library is found in the tree's build.
            build_bindings.stage(HERE, table, source_tree=TREE, reference=reference)
            return
        library = built_library()
        if library is None:
            print("velt: no libvelt.so built; the package will look for one at run time",
                  file=sys.stderr)
        build_bindings.stage(self.build_lib, table, source_tree=TREE, reference=reference,
                             library=library)


class VeltDistribution(Distribution):
    def has_ext_modules(self):
        # A package that carries libvelt.so is for this platform only.
        return built_library() is not None


commands = {"build_py": BuildWithBindings}
if bdist_wheel is not None:
    class PlatformWheel(bdist_wheel):
        """A wheel for any Python 3 on this platform: the package is pure
        Python around the libvelt.so it carries."""

        def get_tag(self):
            _, _, platform = super().get_tag()
            return "py3", "none", platform

    commands["bdist_wheel"] = PlatformWheel

setup(version=build_bindings.project_version(TREE) or "0", cmdclass=commands,
      distclass=VeltDistribution)
