"""The bindings as the build makes them, and the package as pip installs it."""

import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import velt
from velt import _catalogue, _library

sys.path.insert(0, os.path.join(_catalogue.SOURCE_TREE, "python"))
import build_bindings  # noqa: E402

ROW = ('VELT_ENTRY(NAME, F, {shape}, Param1, None, None, 0, "{arguments}", "N: window", '
       '"what it \\"gives\\" at c:\\\\x", "", "none")\n')


def table(tmp_path, *arguments, name="NAME"):
    path = tmp_path / "table.inc"
    path.write_text("// a table\n" + "".join(ROW.replace("NAME", f"{name}{k}").format(
        arguments=a, shape="SeriesAndNumber" if a.startswith("series") else "Constant")
                                            for k, a in enumerate(arguments)))
    return str(path)


@pytest.mark.parametrize("arguments, message", [
    ("code=0, n", "n has no default but follows one that has"),
    ("bars", "'bars' cannot be a Python parameter"),
    ("class", "'class' cannot be a Python parameter"),
    ("n=five", "default 'five' of n is not a number"),
])
def test_a_table_the_bindings_cannot_name_fails_the_build(tmp_path, arguments, message):
    with pytest.raises(build_bindings.TableError, match=message):
        build_bindings.read_table(table(tmp_path, arguments))


@pytest.mark.parametrize("horizon, message", [
    ("ParamMinusOne, 0", "horizon ParamMinusOne with parameter 0"),
    ("None, 1", "horizon None with parameter 1"),
    ("ParamMinusOne, 3", "horizon ParamMinusOne with parameter 3"),
    ("Later, 0", "unknown horizon 'Later'"),
])
def test_a_horizon_that_names_no_parameter_of_its_entry_fails_the_build(tmp_path, horizon, message):
    path = tmp_path / "table.inc"
    path.write_text(ROW.replace("None, None, 0", "None, " + horizon).replace("NAME", "NAME0")
                    .format(arguments="code=0, n=20", shape="ConstantAndNumber"))
    with pytest.raises(build_bindings.TableError, match=message):
        build_bindings.read_table(str(path))


def test_the_catalogue_carries_each_horizon_with_the_name_of_its_parameter():
    entries = {e["name"]: e for e in velt.catalogue()}
    assert (entries["HHH"]["horizon"], entries["HHH"]["horizon_param"],
            entries["HHH"]["horizon_parameter"]) == ("param_minus_one", 2, "n")
    assert (entries["MYMACLOSE"]["horizon"], entries["MYMACLOSE"]["horizon_parameter"]) == ("none", None)
    assert entries["HH"]["looks"] == "to the last bar"


def test_generated_functions_and_docstrings_come_from_the_rows(tmp_path):
    path = table(tmp_path, "n=5", "series, x=0.5")
    reference = tmp_path / "functions.md"
    reference.write_text("# The reference\n\n## NAME0\n\n`NAME0(n=5)`: what it gives.\n\n"
                         "The reference's own words.\n\n## NAME9\n\nAnother's words.\n")
    out = tmp_path / "out"
    build_bindings.stage(str(out), path, source_tree=str(tmp_path), reference=str(reference))
    namespace = {}
    source = (out / "velt" / "_functions.py").read_text().replace("from ._call", "#")
    exec(compile(source, "_functions.py", "exec"), namespace)
    f0, f1 = namespace["NAME0"], namespace["NAME1"]
    assert f0.__doc__.startswith('What it "gives" at c:\\x; looks at no later bar.')
    assert "The reference's own words." in f0.__doc__ and "reference's" not in f1.__doc__
    assert "`NAME0(n=5)`" not in f0.__doc__ and "Another's" not in f0.__doc__
    assert "NAME0_CALC_PREV" in f0.__doc__
    import inspect
    assert str(inspect.signature(f1)) == "(bars, series, x=0.5, *, start=None, full=False, check=True, library=None)"


def test_the_library_is_found_by_env_then_package_then_source_tree_then_system(tmp_path,
                                                                               monkeypatch):
    monkeypatch.setenv("VELT_LIBRARY", "/nowhere/libvelt.so")
    assert _library.candidates() == ["/nowhere/libvelt.so"]
    with pytest.raises(velt.LibraryError, match="VELT_LIBRARY names /nowhere/libvelt.so"):
        _library.find_library()
    monkeypatch.delenv("VELT_LIBRARY")
    monkeypatch.setattr(_catalogue, "SOURCE_TREE", str(tmp_path / "tree"))
    system = tmp_path / "usr" / "lib" / "libvelt.so.2"
    monkeypatch.setattr(_library, "installed_places", lambda: [str(tmp_path / "none.so.2"),
                                                               str(system)])
    places = _library.candidates()
    assert places == [os.path.join(os.path.dirname(_library.__file__), "libvelt.so"),
                      str(tmp_path / "tree" / "build" / "native" / "bin" / "libvelt.so"),
                      str(tmp_path / "tree" / "build" / "bin" / "libvelt.so"),
                      str(tmp_path / "none.so.2"), str(system)]
    if not os.path.exists(places[0]):  # a package without a library of its own
        with pytest.raises(velt.LibraryError, match="no velt library found"):
            _library.find_library()
        system.parent.mkdir(parents=True)
        system.write_bytes(b"")
        assert _library.find_library() == str(system)
        (tmp_path / "tree" / "build" / "native" / "bin").mkdir(parents=True)
        (tmp_path / "tree" / "build" / "native" / "bin" / "libvelt.so").write_bytes(b"")
        assert _library.find_library() == places[1]
    assert any(p.endswith("/usr/lib/libvelt.so.2") for p in _library.installed_places())


def test_a_library_that_lacks_exports_says_which(tmp_path):
    with pytest.raises(velt.LibraryError, match="lacks 108 of the 108 exports: MYMACLOSE, "):
        velt.Library(_loaded_libc())


def _loaded_libc():
    with open("/proc/self/maps") as maps:
        return next(line.split()[-1] for line in maps if "/libc.so" in line or "/libc-" in line)


def source_copy(tmp_path):
    """A copy of what the build reads (the package, the table, the project's
    version), so that a build in it writes nothing into the sources."""
    tree = tmp_path / "tree"
    shutil.copytree(os.path.join(_catalogue.SOURCE_TREE, "python"), tree / "python",
                    ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__",
                                                  *build_bindings.GENERATED))
    (tree / "exports").mkdir()
    shutil.copy(os.path.join(_catalogue.SOURCE_TREE, "exports", "export_table.inc"), tree / "exports")
    shutil.copy(os.path.join(_catalogue.SOURCE_TREE, "CMakeLists.txt"), tree)
    return tree


def venv_pip(tmp_path, *args, env):
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    venv = tmp_path / "venv"
    subprocess.run([python, "-m", "venv", "--system-site-packages", str(venv)], check=True, env=env)
    pip = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
                          *args], capture_output=True, text=True, env=env)
    assert pip.returncode == 0, pip.stdout[-2000:] + pip.stderr[-2000:]
    return venv


def pip_env(**more):
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", **more)
    env.pop("PYTHONPATH", None)
    return env


def test_an_editable_install_imports_and_finds_the_trees_library(tmp_path):
    tree = source_copy(tmp_path)
    env = pip_env()
    venv = venv_pip(tmp_path, "-e", str(tree / "python"), env=env)
    env["VELT_LIBRARY"] = velt.library().path  # the copy has no build of its own
    run = subprocess.run([str(venv / "bin" / "python"), "-c",
                          "import velt; print(velt.__version__, velt.__file__)"],
                         capture_output=True, text=True, env=env, cwd=str(tmp_path))
    assert run.returncode == 0, run.stderr
    version, where = run.stdout.split()
    assert where == str(tree / "python" / "velt" / "__init__.py") and not run.stderr
    assert f"project(velt VERSION {version}\n" in (tree / "CMakeLists.txt").read_text()
    # The bindings were made at install: a changed table is noted, not read.
    with open(tree / "exports" / "export_table.inc", "a") as table:
        table.write("// a new row would go here\n")
    again = subprocess.run([str(venv / "bin" / "python"), "-c", "import velt"],
                           capture_output=True, text=True, env=env, cwd=str(tmp_path))
    assert again.returncode == 0 and "has changed since velt's bindings were made" in again.stderr


def test_pip_installs_the_package_into_a_venv_without_the_network(tmp_path):
    tree = source_copy(tmp_path)
    env = pip_env(VELT_LIBRARY=velt.library().path)
    venv = venv_pip(tmp_path, str(tree / "python"), env=env)
    env.pop("VELT_LIBRARY")
    shutil.rmtree(tree)  # the installed package stands on its own
    check = textwrap.dedent(f"""
        import velt, os
        assert velt.find_library().startswith({str(venv)!r}), velt.find_library()
        bars = velt.read_csv({os.path.join(_catalogue.SOURCE_TREE, 'samples', 'msft-2000.csv')!r})
        r = velt.HHH(bars, field=2, n=20, full=True)
        print(r.result, r.lookback, int(r.written.sum()), velt.__version__)
        """)
    run = subprocess.run([str(venv / "bin" / "python"), "-c", check], capture_output=True, text=True,
                         env=env, cwd=str(tmp_path))
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["0", "1", "249", _catalogue.VERSION]
