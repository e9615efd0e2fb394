"""Finding and loading libvelt.so, and the call record it takes."""

import ctypes
import os
import shutil
import sysconfig
import tempfile
import threading

from . import _catalogue

LIBRARY_FILE = "libvelt.so"
INSTALLED_FILE = "libvelt.so.2"  # the library's soname, as the .deb and `cmake --install` place it


def installed_places():
    """Where an installed libvelt.so.2 lies: /usr/local first, then /usr,
    each in its multiarch folder (lib/x86_64-linux-gnu) and in lib."""
    arch = sysconfig.get_config_var("MULTIARCH")
    out = []
    for prefix in ("/usr/local", "/usr"):
        if arch:
            out.append(os.path.join(prefix, "lib", arch, INSTALLED_FILE))
        out.append(os.path.join(prefix, "lib", INSTALLED_FILE))
    return out


class CalcRecord(ctypes.Structure):
    """The call record as libvelt.so lays it out: natural alignment, native pointers."""
    _fields_ = [
        ("host0", ctypes.c_int32), ("host1", ctypes.c_int32), ("host2", ctypes.c_int32),
        ("codeText", ctypes.c_char_p),
        ("indexFlag", ctypes.c_int32),
        ("barCount", ctypes.c_int32),
        ("bars", ctypes.c_void_p),
        ("extBars", ctypes.c_void_p),
        ("param1Start", ctypes.c_int32),
        ("param1", ctypes.c_void_p), ("param2", ctypes.c_void_p),
        ("param3", ctypes.c_void_p), ("param4", ctypes.c_void_p),
        ("result", ctypes.c_void_p),
        ("seriesType", ctypes.c_int32),
    ]


class LibraryError(OSError):
    """The velt library cannot be found, does not load or lacks an export."""


def candidates():
    """Where the library is looked for, in order: VELT_LIBRARY, the copy
    installed with the package, the build of the source tree, the library
    installed on the system (libvelt.so.2)."""
    env = os.environ.get("VELT_LIBRARY")
    if env:
        return [env]
    places = [os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_FILE)]
    if _catalogue.SOURCE_TREE:
        places += [os.path.join(_catalogue.SOURCE_TREE, "build", "native", "bin", LIBRARY_FILE),
                   os.path.join(_catalogue.SOURCE_TREE, "build", "bin", LIBRARY_FILE)]
    return places + installed_places()


def find_library():
    """The path of the library this package loads by default."""
    places = candidates()
    for p in places:
        if os.path.isfile(p):
            return p
    if os.environ.get("VELT_LIBRARY"):
        raise LibraryError(f"VELT_LIBRARY names {places[0]}, which is not a file")
    raise LibraryError("no velt library found; looked at " + ", ".join(places)
                       + " (install the velt package for your system, build it with `cmake "
                       "--workflow --preset native`, or set VELT_LIBRARY)")


class Library:
    """One loaded copy of libvelt.so with every entry and companion resolved.

    The library's module-wide state (the price stores, the hold bank, the last
    code, the hand-off) belongs to the loaded copy and is shared by every call
    made through it, from any thread. `fresh=True` loads a private copy of the
    file, whose state starts as at load time. Every entry is a method too:
    lib.HHH(bars, ...) is velt.HHH(bars, ..., library=lib).
    """

    _fresh_count = 0
    _fresh_lock = threading.Lock()

    def __init__(self, path=None, *, fresh=False):
        self.path = os.path.abspath(path or find_library())
        self.fresh = fresh
        load = self.path
        tmp = None
        if fresh:
            # The same file loads once per process: a copy under another name
            # is a new library with its own state.
            with Library._fresh_lock:
                Library._fresh_count += 1
                count = Library._fresh_count
            tmp = tempfile.mkdtemp(prefix="velt-")
            load = os.path.join(tmp, f"libvelt-{os.getpid()}-{count}.so")
            shutil.copyfile(self.path, load)
        try:
            try:
                self._dll = ctypes.CDLL(load, mode=os.RTLD_NOW | os.RTLD_LOCAL)
            except OSError as e:
                raise LibraryError(f"{self.path}: the velt library does not load: {e}") from None
        finally:
            if tmp:
                shutil.rmtree(tmp, ignore_errors=True)  # the mapping stays
        self._functions = {}
        missing = []
        for entry in _catalogue.ENTRIES:
            pair = []
            for symbol in (entry["name"], entry["name"] + "_CALC_PREV"):
                try:
                    f = getattr(self._dll, symbol)
                except AttributeError:
                    missing.append(symbol)
                    continue
                f.argtypes = [ctypes.POINTER(CalcRecord)]
                f.restype = ctypes.c_int32
                pair.append(f)
            if len(pair) == 2:
                self._functions[entry["name"]] = tuple(pair)
        if missing:
            raise LibraryError(f"{self.path}: the library lacks {len(missing)} of the "
                               f"{2 * len(_catalogue.ENTRIES)} exports: " + ", ".join(missing))

    def functions(self, name):
        """The entry `name` and its NAME_CALC_PREV companion, as ctypes functions."""
        return self._functions[name]

    def __repr__(self):
        return f"<velt.Library {self.path}{' (fresh copy)' if self.fresh else ''}>"


_current = None
_current_lock = threading.Lock()


def current():
    """The library that calls use unless given another: loaded on first use."""
    global _current
    lib = _current
    if lib is None:
        with _current_lock:
            if _current is None:
                _current = Library()
            lib = _current
    return lib


def reload(path=None):
    """Loads a fresh copy of the library (its state as at load time) and makes
    it the one calls use from now on. The copy loaded before stays in memory
    with its state, for Library objects that still refer to it."""
    global _current
    lib = Library(path, fresh=True)
    with _current_lock:
        _current = lib
    return lib
