"""Calling one entry: the record built from bars and arguments, the output
kept with what the function wrote, its result and its look-back.

call_entry() is the call as velt-host makes it (velt.Bars in, velt.Result
out), which scripts use; call() is the one behind velt.NAME(...): data of
any kind in, only the fields the call reads, series arguments aligned by
label, and a float64 Series or array out (the Result with full=True)."""

import ctypes

import numpy as np

from . import _bars, _catalogue, _library, _numbers, _reads

ENTRIES = {e["name"]: e for e in _catalogue.ENTRIES}


class Refused(ValueError):
    """A call that the function refused (result -1). `result` is the
    velt.Result of the call, as check=False would have returned it."""

    def __init__(self, message, result):
        super().__init__(message)
        self.result = result

    def __reduce__(self):
        return type(self), (str(self), self.result)


class Result:
    """What one call gave (velt.NAME(..., full=True)).

    values   float32 array, one element per bar; elements the function did
             not write are NaN here (see `written`)
    written  bool array: True where the function wrote the element
    result   the integer the function returned (-1: refused)
    lookback what its NAME_CALC_PREV companion returned
    raw      the output array as the function left it: untouched elements
             hold velt-host's marker NaN (0x7FC0FEED), so a Result passed on
             as a series gives the next function what velt-host gives it
    """

    def __init__(self, name, call, raw, result, lookback, labels=None, start=None):
        self.name = name
        self.call = call
        self.raw = raw
        self.result = int(result)
        self.lookback = int(lookback)
        self.start = start
        self._labels = labels
        self._written = None

    @property
    def written(self):
        if self._written is None:
            self._written = _numbers.written_mask(self.raw)
        return self._written

    @property
    def values(self):
        v = self.raw.copy()
        v[~self.written] = np.nan
        return v

    @property
    def refused(self):
        """True for a result of -1 that means the call was refused."""
        return self.result == -1 and not _minus_one_is_success(self)

    @property
    def first(self):
        """The first element the function reports valid: the result clamped
        to the bars, as velt-host takes it when the output is passed on."""
        return min(max(self.result, 0), len(self.raw))

    def __len__(self):
        return len(self.raw)

    def __array__(self, dtype=None):
        v = self.values
        return v if dtype is None else v.astype(dtype)

    def __iter__(self):
        # So that pandas and numpy take a Result as its values (float32, NaN
        # where untouched), not as one object.
        return iter(self.values)

    def to_series(self, name=None):
        """A pandas Series of nullable Float32, indexed like the bars: an
        untouched element is missing (<NA>), a NaN the function wrote stays NaN."""
        import pandas as pd
        labels = self._labels.labels if isinstance(self._labels, _bars.Bars) else self._labels
        index = _bars.pandas_index(labels) if labels is not None else None
        array = pd.arrays.FloatingArray(self.raw.copy(), ~self.written)
        return pd.Series(array, index=index, name=self.call if name is None else name)

    @property
    def series(self):
        return self.to_series()

    def __repr__(self):
        return (f"<velt.Result {self.call}: result {self.result}, look-back {self.lookback}, "
                f"{int(self.written.sum())} of {len(self.raw)} written>")


def _minus_one_is_success(r):
    # HINVAR reports the series' start minus 1, so -1 for a series valid
    # from bar 0, although it stored the value and wrote that element.
    return r.name == "HINVAR" and r.start == 0 and bool(r.written.any())


def _is_number(v):
    return isinstance(v, (int, float, np.integer, np.floating, str)) and not isinstance(v, (bool, np.bool_))


def series_array(series, n, name):
    """A series argument as a contiguous float32 array and its default start."""
    if isinstance(series, Result):
        if len(series.raw) != n:
            raise ValueError(f"{name}: the series has {len(series.raw)} values for {n} bars")
        return np.ascontiguousarray(series.raw), series.first
    array = getattr(series, "array", None)
    if array is not None and type(array).__name__ == "FloatingArray":
        values = np.asarray(array._data, dtype=np.float32).copy()
        values.view(np.uint32)[np.asarray(array._mask)] = _numbers.UNTOUCHED_BITS
    elif hasattr(series, "to_numpy"):
        values = series.to_numpy(dtype=np.float32, na_value=np.nan)
    else:
        values = np.asarray(series, dtype=np.float32)
    values = np.ascontiguousarray(values, dtype=np.float32)
    if values.ndim != 1 or len(values) != n:
        raise ValueError(f"{name}: the series has shape {values.shape} for {n} bars")
    return values, 0


def _shown(number):
    """A number as a call's text: 2 for 2.0, 2.5 as it is."""
    v = float(number)
    if v.is_integer() and abs(v) < 2**53:
        return str(int(v))
    return str(number) if isinstance(number, np.floating) else repr(number)


def call_text(name, args, entry):
    parts = []
    for arg, value in zip(entry["argument_names"], args):
        shown = arg if not _is_number(value) else (value if isinstance(value, str) else _shown(value))
        if arg == "series" and not _is_number(value):
            shown = value.call if isinstance(value, Result) else "series"
            named = getattr(value, "name", None) if not isinstance(value, np.ndarray) else None
            if isinstance(named, str) and named:
                shown = named
            parts.append(shown)
        else:
            parts.append(f"{arg}={shown}")
    return f"{name}({', '.join(str(p) for p in parts)})"


def call_entry(name, bars, args, *, start=None, check=True, library=None):
    """Calls the entry `name` with its arguments in table order."""
    entry = ENTRIES[name]
    lib = library if library is not None else _library.current()
    b = _bars.bars(bars)
    if b.fields != _bars.ALL_FIELDS:  # bars of data without some fields: not read as zeros
        numbers = [float(_numbers.float32_of(v)) if _is_number(v) else 0.0 for v in args]
        _bars.missing_field(b, _reads.needs(name, numbers, b.index), call_text(name, args, entry))
    n = len(b)
    keep = []  # what the record points to, alive until the call returns
    params = [None, None, None, None]
    param1_start = -1
    first_start = None
    for k, value in enumerate(args):
        series_allowed = k == 0 and entry["series_first"]
        if series_allowed and not _is_number(value):
            array, default_start = series_array(value, n, name)
            param1_start = default_start if start is None else int(start)
            first_start = param1_start
            if param1_start < 0:
                raise ValueError(f"{name}: start is 0 or more, not {start}")
        elif _is_number(value):
            if series_allowed and entry["shape"] != "None":
                raise TypeError(f"{name} takes a series as its first argument, not a number")
            f = _numbers.float32_of(value)
            array = np.full(max(n, 1), f, dtype=np.float32) if k == 0 else np.array([f], dtype=np.float32)
        else:
            raise TypeError(f"{name}: argument {entry['argument_names'][k]} must be a number, "
                            f"not {type(value).__name__}")
        keep.append(array)
        params[k] = array.ctypes.data
    out = _numbers.untouched(n)
    record = _library.CalcRecord()
    record.codeText = b._code_bytes
    record.indexFlag = 1 if b.index else 0
    record.barCount = n
    record.bars = b.array.ctypes.data
    record.extBars = b.ext.ctypes.data
    record.param1Start = param1_start
    record.param1, record.param2, record.param3, record.param4 = params
    record.result = out.ctypes.data
    record.seriesType = b.series_type
    function, companion = lib.functions(name)
    ref = ctypes.byref(record)
    result = function(ref)
    lookback = companion(ref)
    del keep
    r = Result(name, call_text(name, args, entry), out, result, lookback, labels=b,
               start=first_start)
    if check and r.refused:
        raise Refused(refusal_text(r, entry), r)
    return r


def refusal_text(r, entry=None):
    entry = entry or ENTRIES[r.name]
    why = (f"it refuses when {entry['refused']}, or when the parameters break its shape"
           if entry["refused"] else
           f"the catalogue does not say why; its parameters: {entry['parameters'] or 'none'} "
           f"(help(velt.{r.name}))")
    return f"{r.call} was refused (result -1): {why}"


# --- velt.NAME(...) -----------------------------------------------------------

def _pandas_kind(data):
    """'frame', 'series' or None: what pandas object the data is."""
    if hasattr(data, "columns") and hasattr(data, "index"):
        return "frame"
    if hasattr(data, "index") and hasattr(data, "to_numpy") and getattr(data, "ndim", 0) == 1:
        return "series"
    return None


def first_valid(values):
    """The first element that holds a number (not NaN): where a series
    argument starts, whatever its type."""
    valid = ~np.isnan(values)
    return int(valid.argmax()) if valid.any() else len(values)


def aligned(series, bars, reversed_rows, name):
    """A series argument as float32 in the bars' order and its first valid
    element: a pandas Series by its index labels, anything else by position
    (in the rows as given: reversed_rows where the bars reversed them)."""
    n = len(bars)
    if isinstance(series, Result):
        if len(series.raw) != n:
            raise ValueError(f"{name}: the series has {len(series.raw)} values for {n} bars")
        return np.ascontiguousarray(series.raw), series.first
    if hasattr(series, "index") and hasattr(series, "to_numpy"):
        if getattr(series, "ndim", 1) != 1:
            raise ValueError(f"{name}: a series argument is one column, not a DataFrame")
        labels = _bars.pandas_index(bars.labels)
        values = _bars.floats(series, name)
        if not series.index.equals(labels):
            if not series.index.is_unique:
                raise ValueError(f"{name}: the series' index has repeated labels, so it cannot be "
                                 "matched to the bars by label")
            where = series.index.get_indexer(labels)
            if (where < 0).any():
                missing = labels[int(np.flatnonzero(where < 0)[0])]
                raise ValueError(f"{name}: the series has no label {missing!r} of the bars "
                                 "(a Series is matched to the bars by its index labels; pass "
                                 "its .to_numpy() to take it by position)")
            values = values[where]
    else:
        try:
            values = _bars.floats(series, name)
        except (TypeError, ValueError):
            raise TypeError(f"{name}: a series is an array, a pandas Series or a velt.Result, "
                            f"not {type(series).__name__}") from None
        if values.ndim != 1 or len(values) != n:
            raise ValueError(f"{name}: the series has shape {values.shape} for {n} bars")
        if reversed_rows:
            values = values[::-1]
    values = np.ascontiguousarray(values, dtype=np.float32)
    return values, first_valid(values)


def call(name, data, args, *, start=None, full=False, check=True, library=None):
    """velt.NAME(data, ...): see the functions' docstrings."""
    entry = ENTRIES[name]
    numbers = []
    for k, value in enumerate(args):
        if k == 0 and entry["series_first"] and not _is_number(value):
            numbers.append(0.0)
            continue
        try:
            numbers.append(float(_numbers.float32_of(value)))
        except TypeError as e:
            raise TypeError(f"{name}: argument {entry['argument_names'][k]}: {e}") from None
    who = call_text(name, args, entry)
    kind = _pandas_kind(data)
    is_index = data.index if isinstance(data, _bars.Bars) else True
    needs = _reads.needs(name, numbers, is_index)
    b = _bars.of_call(data, needs=needs, who=who)
    reversed_rows = b.newest_first and not isinstance(data, _bars.Bars)
    args = list(args)
    if entry["series_first"] and args and not _is_number(args[0]):
        args[0], first = aligned(args[0], b, reversed_rows, name)
        start = first if start is None else start
    r = call_entry(name, b, tuple(args), start=start, check=False, library=library)
    r.call = who
    if check and r.refused:
        raise Refused(refusal_text(r, entry), r)
    if full:
        return r
    return output(r, b, data, kind, reversed_rows)


def output(r, bars, data, kind, reversed_rows):
    """The values as float64, NaN where the function wrote nothing, in the
    data's own order: a pandas Series for pandas data, velt.Bars or a file,
    indexed like them and named after the call; an array for numpy data."""
    values = r.raw.astype(np.float64)  # an untouched element: NaN
    if reversed_rows:
        values = values[::-1]
    if isinstance(data, np.ndarray):
        return values
    try:
        import pandas as pd
    except ImportError:
        return values
    index = data.index if kind is not None else _bars.pandas_index(bars.labels)
    return pd.Series(values, index=index, name=r.call)
