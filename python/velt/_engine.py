"""libvelt-script.so, velt-host's own code as a C library: the script
language (velt_script_*) and the bar reader (velt_bars_*). Loaded once with
ctypes, from beside libvelt.so or from the package."""

import ctypes
import os
import threading

from . import _library

ENGINE_FILE = "libvelt-script.so"

_engine = None
_engine_lock = threading.Lock()


def _engine_path(lib):
    env = os.environ.get("VELT_SCRIPT_LIBRARY")
    if env:
        return env
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), ENGINE_FILE)
    beside = os.path.join(os.path.dirname(lib.path), ENGINE_FILE) if lib is not None else None
    for p in (beside, here):
        if p and os.path.isfile(p):
            return p
    raise _library.LibraryError(f"{ENGINE_FILE} (velt-host's script engine and bar reader) is "
                                f"neither beside {lib.path if lib else 'libvelt.so'} nor in the "
                                "package; build it with `cmake --workflow --preset native`, or "
                                "set VELT_SCRIPT_LIBRARY")


class BarsOptions(ctypes.Structure):
    """VeltBarsOptions: the reader's options, all zero for its defaults."""
    _fields_ = [("code", ctypes.c_char_p), ("index", ctypes.c_int32),
                ("series_type", ctypes.c_int32), ("separator", ctypes.c_int32),
                ("date_order", ctypes.c_int32), ("thousands", ctypes.c_int32),
                ("missing", ctypes.c_int32), ("close", ctypes.c_char_p),
                ("as_of", ctypes.c_int32)]


def _declare(e):
    p = vp = ctypes.c_void_p
    i32, char_p, size = ctypes.c_int32, ctypes.c_char_p, ctypes.c_size_t
    signatures = {
        "velt_script_parse": ([char_p, char_p, char_p, size], p),
        "velt_script_free": ([p], None),
        "velt_script_count": ([p], i32),
        "velt_script_text": ([p, i32, i32], char_p),
        "velt_script_position": ([p, i32, ctypes.POINTER(i32), ctypes.POINTER(i32)], i32),
        "velt_script_uses": ([p, i32, ctypes.POINTER(i32), i32], i32),
        "velt_script_reads": ([p, i32, ctypes.POINTER(i32), ctypes.POINTER(ctypes.c_float), i32],
                              i32),
        "velt_script_arguments": ([p, i32, ctypes.POINTER(i32), ctypes.POINTER(ctypes.c_float),
                                   ctypes.POINTER(i32), i32], i32),
        "velt_script_select": ([p, ctypes.POINTER(i32), i32, char_p, size], p),
        "velt_script_library": ([ctypes.POINTER(char_p), ctypes.POINTER(vp), ctypes.POINTER(vp),
                                 i32, char_p, size], p),
        "velt_script_library_free": ([p], None),
        "velt_script_run": ([p, p, char_p, i32, i32, vp, vp, i32, vp, vp, vp, vp, char_p, size],
                            i32),
        "velt_bars_read": ([char_p, ctypes.POINTER(BarsOptions), char_p, size], p),
        "velt_bars_free": ([p], None),
        "velt_bars_count": ([p], i32),
        "velt_bars_bars": ([p], vp),
        "velt_bars_ext": ([p], vp),
        "velt_bars_code": ([p], char_p),
        "velt_bars_index": ([p], i32),
        "velt_bars_series_type": ([p], i32),
        "velt_bars_clock_times": ([p], i32),
        "velt_bars_note_count": ([p], i32),
        "velt_bars_note": ([p, i32], char_p),
    }
    missing = []
    for name, (argtypes, restype) in signatures.items():
        try:
            f = getattr(e, name)
        except AttributeError:
            missing.append(name)
            continue
        f.argtypes, f.restype = argtypes, restype
    if missing:
        raise _library.LibraryError(f"{e._name}: lacks {', '.join(missing)} (a build older than "
                                    "this package: build it again)")


def engine(lib=None):
    """The loaded engine (a ctypes.CDLL); `lib` is the velt library it is
    looked for beside (the current one by default)."""
    global _engine
    if _engine is None:
        with _engine_lock:
            if _engine is None:
                path = _engine_path(lib if lib is not None else _library.current())
                try:
                    e = ctypes.CDLL(path)
                except OSError as error:
                    raise _library.LibraryError(f"{path}: does not load: {error}") from None
                _declare(e)
                _engine = e
    return _engine


def error_text(buffer):
    return buffer.value.decode("utf-8", "replace")


class Handle:
    """A C object freed with its owner."""

    def __init__(self, pointer, free):
        self.pointer, self._free = pointer, free

    def __del__(self):
        if self.pointer:
            self._free(self.pointer)
            self.pointer = None
