"""Scripts as velt-host takes them, parsed and run by velt-host's own engine:
libvelt-script.so (the script language's C interface), loaded with ctypes
from beside libvelt.so. Statements are `[name =] expression`, one per line
or separated by ';', '#' starting a comment; README.md has the language."""

import ctypes
import os
import threading

import numpy as np

from . import _bars, _call, _catalogue, _library, _reads

ENGINE_FILE = "libvelt-script.so"


class ScriptError(ValueError):
    """A fault in a script, with its source, line and column (1-based)."""

    def __init__(self, source, line, column, message):
        super().__init__(f"{source}:{line}:{column}: {message}")
        self.source, self.line, self.column, self.message = source, line, column, message

    def __reduce__(self):
        return type(self), (self.source, self.line, self.column, self.message)


class Statement:
    """One statement of a script: `label` keys its output; `call` is its
    expression as text; `entry` the catalogue entry it calls (a dict), or
    None for any other expression; `uses` the statements it names (indices);
    `fields` the bar fields it names itself; `numbers` an entry call's
    parameters' numbers (0 for a series); `arguments` an entry call's
    arguments, ("number", value), ("field", name) or ("earlier", index)."""

    def __init__(self, name, call, label, entry, line, column, uses, fields, numbers):
        self.name, self.call, self.label, self.entry = name, call, label, entry
        self.line, self.column, self.uses = line, column, uses
        self.fields, self.numbers = fields, numbers
        self.arguments = []

    @property
    def keeps_state(self):
        """Whether its entry keeps state between calls."""
        return bool(self.entry and self.entry["keeps_state"])

    def __repr__(self):
        return f"<velt.Statement {self.label}{' = ' + self.call if self.name else ''}>"


class Script(list):
    """The statements of a script in the order they run, and its text; with
    `keep`, the statements of that text kept by select()."""

    def __init__(self, statements, text, source, keep=None):
        super().__init__(statements)
        self.text, self.source, self.keep = text, source, keep

    def select(self, indices):
        """The statements at `indices` (ascending) as a script of their own,
        their references renumbered; each may name only kept statements."""
        keep = tuple(self.keep[i] if self.keep else i for i in indices)
        return Script(_statements_of(_parse_handle(self.text, self.source, keep)), self.text,
                      self.source, keep)

    def __reduce__(self):
        return _rebuild, (self.text, self.source, self.keep)


def _rebuild(text, source, keep):
    if keep is None:
        return parse(text, source)
    return Script(_statements_of(_parse_handle(text, source, keep)), text, source, keep)


# --- The engine ------------------------------------------------------------------

_engine = None
_engine_lock = threading.Lock()
_F = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.POINTER(_library.CalcRecord))


def _engine_path(lib):
    env = os.environ.get("VELT_SCRIPT_LIBRARY")
    if env:
        return env
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), ENGINE_FILE)
    beside = os.path.join(os.path.dirname(lib.path), ENGINE_FILE) if lib is not None else None
    for p in (beside, here):
        if p and os.path.isfile(p):
            return p
    raise _library.LibraryError(f"{ENGINE_FILE} (velt's script engine) is neither beside "
                                f"{lib.path if lib else 'libvelt.so'} nor in the package; "
                                "build it with `cmake --workflow --preset native`, or set "
                                "VELT_SCRIPT_LIBRARY")


def engine(lib=None):
    """The loaded script engine (a ctypes.CDLL)."""
    global _engine
    if _engine is None:
        with _engine_lock:
            if _engine is None:
                e = ctypes.CDLL(_engine_path(lib if lib is not None else _library.current()))
                p = vp = ctypes.c_void_p
                i32, char_p = ctypes.c_int32, ctypes.c_char_p
                e.velt_script_parse.argtypes = [char_p, char_p, char_p, ctypes.c_size_t]
                e.velt_script_parse.restype = p
                e.velt_script_free.argtypes = [p]
                e.velt_script_count.argtypes = [p]
                e.velt_script_count.restype = i32
                e.velt_script_text.argtypes = [p, i32, i32]
                e.velt_script_text.restype = char_p
                e.velt_script_position.argtypes = [p, i32, ctypes.POINTER(i32), ctypes.POINTER(i32)]
                e.velt_script_uses.argtypes = [p, i32, ctypes.POINTER(i32), i32]
                e.velt_script_uses.restype = i32
                e.velt_script_reads.argtypes = [p, i32, ctypes.POINTER(i32),
                                                ctypes.POINTER(ctypes.c_float), i32]
                e.velt_script_reads.restype = i32
                e.velt_script_arguments.argtypes = [p, i32, ctypes.POINTER(i32),
                                                    ctypes.POINTER(ctypes.c_float),
                                                    ctypes.POINTER(i32), i32]
                e.velt_script_arguments.restype = i32
                e.velt_script_select.argtypes = [p, ctypes.POINTER(i32), i32, char_p,
                                                 ctypes.c_size_t]
                e.velt_script_select.restype = p
                e.velt_script_library.argtypes = [ctypes.POINTER(char_p), ctypes.POINTER(vp),
                                                  ctypes.POINTER(vp), i32, char_p, ctypes.c_size_t]
                e.velt_script_library.restype = p
                e.velt_script_library_free.argtypes = [p]
                e.velt_script_run.argtypes = [p, p, char_p, i32, i32, vp, vp, i32, vp, vp, vp, vp,
                                              char_p, ctypes.c_size_t]
                e.velt_script_run.restype = i32
                _engine = e
    return _engine


def _error_text(buffer):
    return buffer.value.decode("utf-8", "replace")


class _Handle:
    """A C object freed with its owner."""

    def __init__(self, pointer, free):
        self.pointer, self._free = pointer, free

    def __del__(self):
        if self.pointer:
            self._free(self.pointer)
            self.pointer = None


def _library_handle(lib):
    """The engine's view of a loaded velt library: its entries' functions."""
    handle = lib.__dict__.get("_script_handle")
    if handle is None:
        e = engine(lib)
        names = [entry["name"] for entry in _catalogue.ENTRIES]
        n = len(names)
        c_names = (ctypes.c_char_p * n)(*[name.encode() for name in names])
        entries = (ctypes.c_void_p * n)()
        companions = (ctypes.c_void_p * n)()
        for k, name in enumerate(names):
            f, prev = lib.functions(name)
            entries[k] = ctypes.cast(f, ctypes.c_void_p).value
            companions[k] = ctypes.cast(prev, ctypes.c_void_p).value
        error = ctypes.create_string_buffer(1024)
        pointer = e.velt_script_library(c_names, entries, companions, n, error, len(error))
        if not pointer:
            raise _library.LibraryError(_error_text(error))
        handle = lib.__dict__["_script_handle"] = _Handle(pointer, e.velt_script_library_free)
    return handle


# --- Parsing and running -------------------------------------------------------------

_parsed = {}  # (text, source) -> the engine's script, kept for the runs that follow
_parsed_lock = threading.Lock()


def _parse_handle(text, source, keep=None):
    key = (text, source, keep)
    with _parsed_lock:
        handle = _parsed.get(key)
    if handle is not None:
        return handle
    e = engine()
    error = ctypes.create_string_buffer(4096)
    if keep is None:
        pointer = e.velt_script_parse(text.encode("utf-8"), source.encode("utf-8"), error,
                                      len(error))
        if not pointer:
            message = _error_text(error)
            head, _, rest = message[len(source) + 1:].partition(": ")
            line, _, column = head.partition(":")
            raise ScriptError(source, int(line), int(column), rest)
    else:
        whole = _parse_handle(text, source)
        indices = (ctypes.c_int32 * max(len(keep), 1))(*keep)
        pointer = e.velt_script_select(whole.pointer, indices, len(keep), error, len(error))
        if not pointer:
            raise ValueError(_error_text(error))
    handle = _Handle(pointer, e.velt_script_free)
    with _parsed_lock:
        if len(_parsed) > 256:
            _parsed.clear()
        _parsed[key] = handle
    return handle


_FIELD_BITS = ("open", "high", "low", "close", "volume", "amount")


class _Series:
    """A series argument as a call's text names it."""
    call = "series"


def _check_fields(statements, b):
    """Bars made from data without some fields: a statement that reads one
    is refused naming it, as a call is, instead of reading zeros."""
    if b.fields == _bars.ALL_FIELDS:
        return
    for s in statements:
        needs = set(s.fields)
        who = s.call
        if s.entry:
            needs |= _reads.needs(s.entry["name"], s.numbers, b.index)
            args = [v if k > 0 or not s.entry["series_first"] or s.entry["shape"] == "None"
                    else _Series() for k, v in enumerate(s.numbers)]
            who = _call.call_text(s.entry["name"], args, s.entry)
        _bars.missing_field(b, needs, who)


_KINDS = ("number", "field", "earlier")


def _statements_of(h):
    e = engine()
    statements = []
    for k in range(e.velt_script_count(h.pointer)):
        texts = [e.velt_script_text(h.pointer, k, w).decode("utf-8") for w in range(4)]
        line, column = ctypes.c_int32(), ctypes.c_int32()
        e.velt_script_position(h.pointer, k, ctypes.byref(line), ctypes.byref(column))
        used = (ctypes.c_int32 * max(k, 1))()
        count = e.velt_script_uses(h.pointer, k, used, max(k, 1))
        entry = _call.ENTRIES.get(texts[3]) if texts[3] else None
        mask, numbers = ctypes.c_int32(), (ctypes.c_float * 4)()
        n = e.velt_script_reads(h.pointer, k, ctypes.byref(mask), numbers, 4)
        fields = {f for bit, f in enumerate(_FIELD_BITS) if mask.value & (1 << bit)}
        kinds, values = (ctypes.c_int32 * 4)(), (ctypes.c_int32 * 4)()
        n = e.velt_script_arguments(h.pointer, k, kinds, numbers, values, 4)
        arguments = [(_KINDS[kinds[j]], np.float32(numbers[j]) if kinds[j] == 0 else
                      _FIELD_BITS[values[j]] if kinds[j] == 1 else int(values[j]))
                     for j in range(n)]
        s = Statement(texts[0], texts[1], texts[2], entry, line.value, column.value,
                      list(used[:count]), fields, [float(numbers[j]) if kinds[j] == 0 else 0.0
                                                   for j in range(n)])
        s.arguments = arguments
        statements.append(s)
    return statements


def parse(text, source="script"):
    """The statements of a script, in the order they run (an entry call inside
    an expression before the statement that uses it). Raises ScriptError."""
    return Script(_statements_of(_parse_handle(text, source)), text, source)


class Outputs(dict):
    """The Results of a script's statements by label, in the order they ran."""

    def __init__(self, bars, statements):
        super().__init__()
        self.bars = bars
        self.statements = statements

    def frame(self, *, with_bars=True):
        """A DataFrame: the bars' fields (with_bars) and one nullable
        Float32 column per statement, indexed like the bars."""
        import pandas as pd
        columns = {}
        if with_bars:
            for f in _bars.PRICE_FIELDS:
                columns[f] = getattr(self.bars, f).copy()
        for label, r in self.items():
            columns[label] = r.to_series().array
        return pd.DataFrame(columns, index=_bars._pandas_index(self.bars.labels))

    def summary(self):
        """One row per statement: name, call, result, look-back."""
        import pandas as pd
        return pd.DataFrame([{"name": s.label, "call": s.call, "result": self[s.label].result,
                              "lookback": self[s.label].lookback} for s in self.statements])


def script_of(script):
    """Statements from a script's text (or a parsed script as it is)."""
    if isinstance(script, str):
        return parse(script, "script")
    if isinstance(script, Script):
        return script
    raise TypeError("a script is its text or what velt.parse_script gives")


def run(script, bars, *, library=None):
    """Runs a script over one security's bars, statement after statement, as
    velt-host does: returns Outputs (label -> velt.Result). A refused call
    does not stop the script: its Result has result -1 and `refused`."""
    statements = script_of(script)
    b = _bars.bars(bars)
    _check_fields(statements, b)
    lib = library if library is not None else _library.current()
    e = engine(lib)
    h = _parse_handle(statements.text, statements.source, statements.keep)
    n, m = len(b), len(statements)
    values = np.empty((m, n), dtype=np.float32)
    results, lookbacks, starts = (np.empty(m, dtype=np.int32) for _ in range(3))
    error = ctypes.create_string_buffer(1024)
    array = np.ascontiguousarray(b.array)
    ext = np.ascontiguousarray(b.ext)
    status = e.velt_script_run(h.pointer, _library_handle(lib).pointer, b._code_bytes,
                               1 if b.index else 0, b.series_type, array.ctypes.data,
                               ext.ctypes.data, n, values.ctypes.data, results.ctypes.data,
                               lookbacks.ctypes.data, starts.ctypes.data, error, len(error))
    if status != 0:
        raise RuntimeError(_error_text(error))
    outputs = Outputs(b, statements)
    for k, s in enumerate(statements):
        r = _call.Result(s.entry["name"] if s.entry else s.label, s.call, values[k].copy(),
                         results[k], lookbacks[k], labels=b,
                         start=int(starts[k]) if starts[k] >= 0 else None)
        outputs[s.label] = r
    return outputs
