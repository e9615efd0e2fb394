"""One security's bars as the call record carries them."""

import contextlib
import contextvars
import os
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
REQUIRED = ("open", "high", "low", "close", "volume")
EXT_FIELDS = tuple(f"ext{k}" for k in range(EXT_WORDS))


class BarWarning(UserWarning):
    """Bars that were read but are probably wrong, or were reordered."""


_kept_warnings = contextvars.ContextVar("velt_kept_warnings", default=None)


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
    """

    def __init__(self, array, ext=None, *, code="", index=None, series_type=0, labels=None,
                 source=None, clock_times=False):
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
        self._code_bytes = self.code.encode("utf-8")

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
            self._labels = self.dates()
        return self._labels

    def dates(self):
        """Each bar's local date (or local date and time, for clock times) as
        naive datetime64, as velt-host prints them."""
        return _dates.local_labels(self.time, self.clock_times)

    def upto(self, date):
        """The bars up to and including a local day (a date or its text)."""
        day = np.datetime64(date, "D")
        keep = int(np.searchsorted(self.dates().astype("datetime64[D]"), day, side="right"))
        labels = None if self._labels is None else self._labels[:keep]
        return Bars(self.array[:keep], self.ext[:keep], code=self.code, index=self.index,
                    series_type=self.series_type, labels=labels, source=self.source,
                    clock_times=self.clock_times)

    def to_frame(self):
        """The bars as a pandas DataFrame indexed like the outputs."""
        import pandas as pd
        data = {"time": self.time.copy()}
        for f in PRICE_FIELDS:
            data[f] = self.array[f].copy()
        if self.ext.any():
            for k in range(EXT_WORDS):
                data[f"ext{k}"] = self.ext[:, k].copy()
        return pd.DataFrame(data, index=_pandas_index(self.labels))


def _pandas_index(labels):
    import pandas as pd
    if isinstance(labels, pd.Index):
        return labels
    if isinstance(labels, np.ndarray) and labels.dtype.kind == "M":
        return pd.DatetimeIndex(labels, name="date")
    return pd.Index(labels)


# --- Building bars from columns ----------------------------------------------

def _columns_by_name(names, where):
    """{lower-case name: original} of the columns velt reads."""
    found = {}
    for name in names:
        if not isinstance(name, str):
            continue
        key = name.strip().lower()
        if key in ("date", "time") + PRICE_FIELDS + EXT_FIELDS:
            if key in found:
                raise ValueError(f"{where}: column {key!r} appears twice ({found[key]!r} and {name!r})")
            found[key] = name
    missing = [c for c in REQUIRED if c not in found]
    if missing:
        raise ValueError(f"{where}: missing column {missing[0]!r} (columns open high low close "
                         "volume are needed, amount and ext0 ... ext11 are optional)")
    return found


def build(columns, times, *, code, index, series_type, labels, source, clock_times,
          positions=None, describe=None):
    """Bars from float columns {name: array} and int32 times, in one step.

    Puts a file wholly newest first into time order (with a BarWarning) and
    refuses any other time that is not later than the one before it.
    `positions` names each row in messages (line numbers); `describe(i)`
    gives a row's date text.
    """
    n = len(times)
    times = np.asarray(times, dtype=np.int32)
    if n > 1:
        step = np.diff(times.astype(np.int64))
        if not (step > 0).all():
            if (step < 0).all():
                order = np.arange(n - 1, -1, -1)
                times = times[order]
                columns = {k: np.asarray(v)[order] for k, v in columns.items()}
                if labels is not None:
                    labels = labels[::-1]
                warn(f"{source or 'bars'}: the rows are newest first; read in time order",
                     BarWarning, stacklevel=3)
            else:
                i = int(np.flatnonzero(step <= 0)[0]) + 1
                name = (lambda k: f"line {positions[k]}") if positions is not None else (lambda k: f"row {k}")
                text = describe or (lambda k: str(times[k]))
                raise ValueError(f"{source or 'bars'}: {name(i)} ({text(i)}) is not later than "
                                 f"{name(i - 1)} ({text(i - 1)}): bars go oldest first, each "
                                 "later than the one before")
    array = np.zeros(n, dtype=BAR_DTYPE)
    array["time"] = times
    for f in PRICE_FIELDS:
        if f in columns:
            array[f] = columns[f]
    ext = np.zeros((n, EXT_WORDS), dtype=np.float32)
    for k in range(EXT_WORDS):
        if f"ext{k}" in columns:
            ext[:, k] = columns[f"ext{k}"]
    return Bars(array, ext, code=code, index=index, series_type=series_type, labels=labels,
                source=source, clock_times=clock_times)


def _times_of(values, where, *, clock=None):
    """int32 times, and whether they carry a clock, from date-like values: a
    datetime64 or DatetimeIndex, dates as text, or (for a `time` column)
    whole seconds since 1970 UTC."""
    import datetime
    values = np.asarray(values) if not hasattr(values, "dtype") else values
    kind = getattr(values, "dtype", np.dtype(object)).kind
    tz = getattr(values, "tz", None) or getattr(getattr(values, "dt", None), "tz", None)
    if tz is not None:  # a zone-aware time: its own date and clock, or the instant
        import pandas as pd
        stamps = pd.DatetimeIndex(values)
        local = stamps.tz_localize(None)
        if (local == local.normalize()).all():
            values, kind = local.values, "M"
        else:
            return stamps.asi8 // 10**9, True
    if kind == "M":
        stamps = np.asarray(values).astype("datetime64[s]")
        if np.isnat(stamps).any():
            raise ValueError(f"{where}: a missing date at row {int(np.flatnonzero(np.isnat(stamps))[0])}")
        days = stamps.astype("datetime64[D]")
        seconds = (stamps - days).astype(np.int64)
        days = days.astype(np.int64)
        if (seconds == 0).all():
            return _dated(_dates.local_noon, where, days), False
        return _dated(_dates.local_times, where, days, seconds), True
    if kind in "iu" and clock is None:
        v = np.asarray(values, dtype=np.int64)
        if ((v < _dates.INT32_MIN) | (v > _dates.INT32_MAX)).any():
            raise ValueError(f"{where}: a time does not fit 32 bits")
        return v.astype(np.int32), True
    items = list(values)
    if items and isinstance(items[0], datetime.date):
        return _times_of(np.array(items, dtype="datetime64[s]"), where)
    texts = [str(v).strip() for v in items]
    if clock is False:
        return _dated(_dates.parse_epoch_seconds, where, texts), True
    try:
        days, seconds = _dates.parse_dates(texts)
    except _dates.DateError as e:
        raise ValueError(f"{where}: row {e.row}: {e}") from None
    if seconds is None:
        return _dated(_dates.local_noon, where, days), False
    return _dated(_dates.local_times, where, days, seconds), True


def _dated(f, where, *args):
    try:
        return f(*args)
    except _dates.DateError as e:
        raise ValueError(f"{where}: row {e.row}: {e}") from None


def from_frame(df, *, code=None, index=None, series_type=0):
    """Bars from a pandas DataFrame: columns open high low close volume,
    optional amount and ext0 ... ext11 in any case; times from a `date` or
    `time` column (with both, `time` is the time of day), else from a
    DatetimeIndex. Days are local noon, as velt-host takes them."""
    where = "DataFrame"
    found = _columns_by_name(df.columns, where)
    if "date" in found:
        dates = df[found["date"]]
        if "time" in found:
            days, _ = _times_of_days(dates, where)
            seconds = _dated(_dates.parse_times_of_day, where,
                             [str(v).strip() for v in df[found["time"]]])
            times, clock = _dated(_dates.local_times, where, days, seconds), True
        else:
            times, clock = _times_of(dates.values if dates.dtype.kind == "M" else dates, where)
    elif "time" in found:
        column = df[found["time"]]
        times, clock = _times_of(column, where, clock=False if column.dtype.kind in "OSU" else None)
    elif getattr(df.index, "dtype", None) is not None and (
            df.index.dtype.kind == "M" or getattr(df.index, "tz", None) is not None):
        times, clock = _times_of(df.index, where)
    else:
        raise ValueError(f"{where}: no times: a DatetimeIndex, or a 'date' or 'time' column")
    columns = {}
    for key, name in found.items():
        if key in ("date", "time"):
            continue
        columns[key] = _floats(df[name], f"{where} column {name!r}")
    return build(columns, times, code=_code(code, ""), index=index, series_type=series_type,
                 labels=df.index, source=None, clock_times=clock)


def _times_of_days(dates, where):
    if getattr(dates, "dtype", None) is not None and dates.dtype.kind == "M":
        d = np.asarray(dates).astype("datetime64[D]")
        return d.astype(np.int64), None
    try:
        days, seconds = _dates.parse_dates([str(v).strip() for v in dates])
    except _dates.DateError as e:
        raise ValueError(f"{where}: row {e.row}: {e}") from None
    if seconds is not None:
        raise ValueError(f"{where}: the 'date' column has times of day, and so has the 'time' column")
    return days, None


def _floats(values, where):
    try:
        if hasattr(values, "to_numpy"):
            return values.to_numpy(dtype=np.float64, na_value=np.nan).astype(np.float32)
        return np.asarray(values, dtype=np.float64).astype(np.float32)
    except (TypeError, ValueError) as e:
        raise ValueError(f"{where}: not numbers ({e})") from None


def _code(code, default):
    return default if code is None else str(code)


def from_array(array, *, code=None, index=None, series_type=0):
    """Bars from a numpy structured array with fields named as a DataFrame's
    columns (time or date, open, high, low, close, volume, ...). An array of
    BAR_DTYPE itself is used as it is."""
    array = np.asarray(array)
    if array.dtype == BAR_DTYPE:
        return Bars(array, code=_code(code, ""), index=index, series_type=series_type)
    if array.dtype.names is None:
        raise TypeError("bars from numpy need a structured array (fields open, high, ...)")
    where = "array"
    found = _columns_by_name(array.dtype.names, where)
    if "ext" in [n.lower() for n in array.dtype.names]:
        raise ValueError(f"{where}: name the extended words ext0 ... ext11")
    if "date" in found and "time" in found:
        days, _ = _times_of_days(array[found["date"]], where)
        seconds = _dated(_dates.parse_times_of_day, where, [str(v).strip() for v in array[found["time"]]])
        times, clock = _dated(_dates.local_times, where, days, seconds), True
    elif "date" in found:
        times, clock = _times_of(array[found["date"]], where)
    elif "time" in found:
        column = array[found["time"]]
        times, clock = _times_of(column, where, clock=False if column.dtype.kind in "OSU" else None)
    else:
        raise ValueError(f"{where}: no times: a 'date' or 'time' field")
    columns = {k: _floats(array[n], f"{where} field {n!r}") for k, n in found.items()
               if k not in ("date", "time")}
    return build(columns, times, code=_code(code, ""), index=index, series_type=series_type,
                 labels=None, source=None, clock_times=clock)


def bars(data, *, code=None, index=None, series_type=0, **csv_options):
    """Bars from a DataFrame, a numpy structured array, a CSV file's path or
    velt.Bars (returned as they are when no option is given).

    code: the security's code text (default: the file name's stem for a
    file, none for other data); index: True for an index, default as
    velt-host: an index when the code is not all digits; series_type: the
    record's seriesType word. A CSV file also takes sep= and date_order=
    (see velt.read_csv).
    """
    if isinstance(data, Bars):
        if code is None and index is None and not series_type:
            return data
        return Bars(data.array, data.ext, code=data.code if code is None else code,
                    index=index if index is not None else (None if code is not None else data.index),
                    series_type=series_type or data.series_type, labels=data._labels,
                    source=data.source, clock_times=data.clock_times)
    if isinstance(data, (str, os.PathLike)):
        from ._csvfile import read_csv
        return read_csv(data, code=code, index=index, series_type=series_type, **csv_options)
    if csv_options:
        raise TypeError("sep= and date_order= are for CSV files")
    if hasattr(data, "columns") and hasattr(data, "index"):
        return from_frame(data, code=code, index=index, series_type=series_type)
    if isinstance(data, np.ndarray):
        return from_array(data, code=code, index=index, series_type=series_type)
    raise TypeError(f"bars come from a DataFrame, a structured array, a CSV path or velt.Bars, "
                    f"not {type(data).__name__}")
