"""Calling one entry: the record built from bars and arguments, the output
kept with what the function wrote, its result and its look-back."""

import ctypes

import numpy as np

from . import _bars, _catalogue, _library, _numbers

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
    """What one call gave.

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

    def to_series(self, name=None):
        """A pandas Series of nullable Float32, indexed like the bars: an
        untouched element is missing (<NA>), a NaN the function wrote stays NaN."""
        import pandas as pd
        labels = self._labels.labels if isinstance(self._labels, _bars.Bars) else self._labels
        index = _bars._pandas_index(labels) if labels is not None else None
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


def call_text(name, args, entry):
    parts = []
    for arg, value in zip(entry["argument_names"], args):
        shown = arg if not _is_number(value) else (value if isinstance(value, str) else repr(value))
        if arg == "series" and not _is_number(value):
            shown = value.call if isinstance(value, Result) else "series"
            parts.append(shown)
        else:
            parts.append(f"{arg}={shown}")
    return f"{name}({', '.join(str(p) for p in parts)})"


def call_entry(name, bars, args, *, start=None, check=True, library=None):
    """Calls the entry `name` with its arguments in table order."""
    entry = ENTRIES[name]
    lib = library if library is not None else _library.current()
    b = _bars.bars(bars)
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
