"""One security's bars as the call record carries them: the per-bar
layouts, the Bars type and building Bars from columns. The readers of
DataFrames and arrays (_bars) and of files (_csvfile) build on this module."""

import contextlib
import contextvars
import os
import sys
import warnings

import numpy as np

from . import _dates

# The record's per-bar layouts: Bar (32 bytes) and ExtBar (twelve floats).
BAR_DTYPE = np.dtype([("time", "=i4"), ("open", "=f4"), ("high", "=f4"), ("low", "=f4"),
                      ("close", "=f4"), ("volume", "=f4"), ("amount", "=f4"),
                      ("reserved", "=i4")])
assert BAR_DTYPE.itemsize == 32
EXT_WORDS = 12
PRICE_FIELDS = ("open", "high", "low", "close", "volume", "amount")
EXT_FIELDS = tuple(f"ext{k}" for k in range(EXT_WORDS))
ALL_FIELDS = frozenset(("time",) + PRICE_FIELDS + EXT_FIELDS)


class BarWarning(UserWarning):
    """Bars that were read but are probably wrong, or were reordered."""


_kept_warnings = contextvars.ContextVar("velt_kept_warnings", default=None)


_PACKAGE = os.path.dirname(os.path.abspath(__file__))


def outside_stacklevel():
    """The stacklevel, for a warning of the function that calls this one,
    of the first frame outside the package: the user's line that led to
    it, however deep in velt the warning is made."""
    frame, level = sys._getframe(1), 1
    while frame is not None and \
            os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == _PACKAGE:
        frame, level = frame.f_back, level + 1
    return level


def warn(message, category, stacklevel=1):
    """warnings.warn, or kept for later where keeping_warnings() is on in
    this thread (a screen's task on a worker sends them back)."""
    kept = _kept_warnings.get()
    if kept is not None:
        kept.append((category, message))
    else:
        warnings.warn(message, category, stacklevel=stacklevel + 1)


@contextlib.contextmanager
def keeping_warnings():
    """The warnings of velt's own that this thread gives meanwhile, as a list
    of (category, message), instead of issuing them. Unlike
    warnings.catch_warnings, other threads go on as before."""
    kept = []
    token = _kept_warnings.set(kept)
    try:
        yield kept
    finally:
        _kept_warnings.reset(token)


def all_digits(text):
    return bool(text) and all("0" <= c <= "9" for c in text)


def check_code(code):
    """A security code that the record's 32-bit number holds."""
    if not isinstance(code, str):
        code = str(code)
    stripped = code.lstrip("0")
    if all_digits(code) and (len(stripped) > 10 or int(stripped or "0") > _dates.INT32_MAX):
        raise ValueError(f"code {code!r} does not fit the record's 32-bit number "
                         f"(at most {_dates.INT32_MAX})")
    if "\0" in code:
        raise ValueError("a code holds no NUL character")
    return code


class Bars:
    """The bars of one security, in the record's layout.

    array    numpy array of BAR_DTYPE (time, open, high, low, close, volume,
             amount, reserved), oldest bar first
    ext      float32 array of shape (bars, 12): the extended words ext0 ... ext11
    code     the security's code text; index: True for an index (indexFlag);
             series_type: the record's seriesType word
    labels   the index a pandas Series of the outputs gets (the DataFrame's
             index, or the dates), or None
    fields   the fields the data gave (time, open, ..., amount, ext0 ...
             ext11); the others hold 0 and a call that reads one is refused
    """

    def __init__(self, array, ext=None, *, code="", index=None, series_type=0, labels=None,
                 source=None, clock_times=False, fields=None):
        array = np.ascontiguousarray(array)
        if array.dtype != BAR_DTYPE or array.ndim != 1:
            raise TypeError("Bars takes a one-dimensional array of velt.BAR_DTYPE; "
                            "velt.bars() builds one from other data")
        n = len(array)
        if n > _dates.INT32_MAX - 1:
            raise ValueError("too many bars for one call record")
        if ext is None:
            ext = np.zeros((n, EXT_WORDS), dtype=np.float32)
        ext = np.ascontiguousarray(ext, dtype=np.float32)
        if ext.shape != (n, EXT_WORDS):
            raise ValueError(f"ext has shape {ext.shape}, not ({n}, {EXT_WORDS})")
        self.array = array
        self.ext = ext
        self.code = check_code(code)
        self.index = (not all_digits(self.code)) if index is None else bool(index)
        self.series_type = int(series_type)
        if labels is not None and len(labels) != n:
            raise ValueError(f"{len(labels)} labels for {n} bars")
        self._labels = labels
        self.source = source
        self.clock_times = clock_times
        self.fields = ALL_FIELDS if fields is None else frozenset(fields)
        self.newest_first = False  # the data was newest first and is here in time order
        self._code_bytes = self.code.encode("utf-8", "surrogateescape")

    def __len__(self):
        return len(self.array)

    def __repr__(self):
        kind = "index" if self.index else "security"
        where = f" from {self.source}" if self.source else ""
        return f"<velt.Bars {kind} {self.code!r}: {len(self)} bars{where}>"

    @property
    def time(self):
        return self.array["time"]

    def __getattr__(self, name):
        if name in PRICE_FIELDS:
            return self.array[name]
        if name in EXT_FIELDS:
            return self.ext[:, int(name[3:])]
        raise AttributeError(name)

    def field(self, name):
        """A bar field by name (any case; O H L C V as in scripts) as a
        contiguous float32 array."""
        key = {"o": "open", "h": "high", "l": "low", "c": "close", "v": "volume"}.get(
            name.lower(), name.lower())
        if key not in PRICE_FIELDS + EXT_FIELDS:
            raise KeyError(f"no bar field {name!r}")
        return np.ascontiguousarray(getattr(self, key))

    @property
    def labels(self):
        """The outputs' index: the DataFrame's index or the bars' local dates."""
        if self._labels is None:
            self._labels = self.dates() if "time" in self.fields else np.arange(len(self))
        return self._labels

    def dates(self):
        """Each bar's local date (or local date and time, for clock times) as
        naive datetime64, as velt-host prints them."""
        return _dates.local_labels(self.time, self.clock_times)

    def upto(self, date):
        """The bars up to and including a local day (a date, a Timestamp's
        own day, or its text)."""
        day = np.datetime64(_dates.calendar_day(date), "D")
        keep = int(np.searchsorted(self.dates().astype("datetime64[D]"), day, side="right"))
        labels = None if self._labels is None else self._labels[:keep]
        return Bars(self.array[:keep], self.ext[:keep], code=self.code, index=self.index,
                    series_type=self.series_type, labels=labels, source=self.source,
                    clock_times=self.clock_times, fields=self.fields)

    def to_frame(self):
        """The bars as a pandas DataFrame indexed like the outputs."""
        import pandas as pd
        data = {"time": self.time.copy()} if "time" in self.fields else {}
        for f in PRICE_FIELDS:
            if f in self.fields:
                data[f] = self.array[f].copy()
        if self.ext.any():
            for k in range(EXT_WORDS):
                data[f"ext{k}"] = self.ext[:, k].copy()
        return pd.DataFrame(data, index=pandas_index(self.labels))


def pandas_index(labels):
    import pandas as pd
    if isinstance(labels, pd.Index):
        return labels
    if isinstance(labels, np.ndarray) and labels.dtype.kind == "M":
        return pd.DatetimeIndex(labels, name="date")
    return pd.Index(labels)


# --- Building bars from columns ----------------------------------------------

def columns_by_name(names, where):
    """{lower-case name: original} of the columns velt reads (date, time
    and the bar fields, in any case)."""
    found = {}
    for name in names:
        if not isinstance(name, str):
            continue
        key = name.strip().lower()
        if key in ("date", "time") + PRICE_FIELDS + EXT_FIELDS:
            if key in found:
                raise ValueError(f"{where}: column {key!r} appears twice ({found[key]!r} and {name!r})")
            found[key] = name
    return found


def time_order(keys, where, *, positions=None, describe=None, stacklevel=3, note=True):
    """Whether rows with these sort keys (times, or any numbers that order
    as the times do) are wholly newest first: True puts them in time order
    (with a BarWarning where `note`), False leaves them; any other order is
    refused.
    `positions` names each row in messages (line numbers); `describe(i)`
    gives a row's date text."""
    keys = np.asarray(keys)
    if len(keys) < 2:
        return False
    step = np.diff(keys.astype(np.int64))
    if (step > 0).all():
        return False
    if (step < 0).all():
        if note:
            warn(f"{where}: the rows are newest first; read in time order", BarWarning,
                 stacklevel=stacklevel)
        return True
    i = int(np.flatnonzero(step <= 0)[0]) + 1
    name = (lambda k: f"line {positions[k]}") if positions is not None else (lambda k: f"row {k}")
    text = describe or (lambda k: str(keys[k]))
    raise ValueError(f"{where}: {name(i)} ({text(i)}) is not later than "
                     f"{name(i - 1)} ({text(i - 1)}): bars go oldest first, each "
                     "later than the one before")


def build(columns, times, *, code, index, series_type, labels, source, clock_times,
          n=None, newest_first=None, positions=None, describe=None, where=None, note=True):
    """Bars from float columns {name: array} and int32 times (or None for
    bars without times, then n is their number), in one step.

    Puts rows wholly newest first into time order (with a BarWarning) and
    refuses any other order of the times (see time_order); newest_first
    says it instead, for rows whose order was checked without their times.
    The fields are the columns given, and the time where there are times.
    `where` names the data in messages, `note` says whether rows put in
    time order are noted with a BarWarning.
    """
    if times is not None:
        times = np.asarray(times, dtype=np.int32)
        n = len(times)
        if newest_first is None:
            newest_first = time_order(times, source or where or "bars", positions=positions,
                                      describe=describe, stacklevel=4, note=note)
    if newest_first:
        if times is not None:
            times = times[::-1]
        columns = {k: np.asarray(v)[::-1] for k, v in columns.items()}
        if labels is not None:
            labels = labels[::-1]
    array = np.zeros(n, dtype=BAR_DTYPE)
    if times is not None:
        array["time"] = times
    for f in PRICE_FIELDS:
        if f in columns:
            array[f] = columns[f]
    ext = np.zeros((n, EXT_WORDS), dtype=np.float32)
    for k in range(EXT_WORDS):
        if f"ext{k}" in columns:
            ext[:, k] = columns[f"ext{k}"]
    fields = set(columns) | ({"time"} if times is not None else set())
    bars = Bars(array, ext, code=code, index=index, series_type=series_type, labels=labels,
                source=source, clock_times=clock_times, fields=fields)
    bars.newest_first = bool(newest_first)
    return bars
