"""Bars from the data people have: pandas DataFrames and Series, numpy
arrays, bar files (read by velt-host's reader, through _csvfile) and
velt.Bars.

A call's data needs only what the call reads (`needs`, a set of field
names: time, open, ... amount, ext0 ... ext11); velt.bars() without it takes
every field the data has."""

import os

import numpy as np

from . import _csvfile, _dates
from ._records import (ALL_FIELDS, BAR_DTYPE, EXT_FIELDS, EXT_WORDS, PRICE_FIELDS, BarWarning,
                       Bars, all_digits, build, check_code, columns_by_name, keeping_warnings,
                       pandas_index, time_order, warn)

__all__ = ["ALL_FIELDS", "BAR_DTYPE", "EXT_FIELDS", "EXT_WORDS", "PRICE_FIELDS", "BarWarning",
           "Bars", "all_digits", "bars", "check_code", "from_array", "from_frame", "floats",
           "from_series", "keeping_warnings", "missing_field", "of_call", "warn"]
_pandas_index = pandas_index  # the name the script runner uses


class MissingField(ValueError):
    """The data lacks a field that a call reads: `field` names it."""

    def __init__(self, message, field):
        super().__init__(message)
        self.field = field


def _what_is_missing(field, where, who, have):
    reader = f"{who} reads " if who else "the call reads "
    shown = ", ".join(repr(h) for h in list(have)[:12]) or "none"
    if where == "bars":  # velt.Bars made from data without the field
        what = "times" if field == "time" else f"{field} (they have {shown})"
        return MissingField(f"{reader}each bar's date, and the bars have no times" if field == "time"
                            else f"{reader}the {field}, and the bars have no {what}", field)
    if field == "time":
        return MissingField(f"{reader}each bar's date, and the {where} has no times: give it a "
                            "DatetimeIndex or a 'date' column", field)
    return MissingField(f"{reader}the {field}, and the {where} has no column {field!r} "
                        f"(its columns: {shown})", field)


def missing_field(bars, needs, who):
    """Refuses bars that lack a field of `needs` (MissingField), as bars()
    does for velt.Bars."""
    for field in sorted(needs - bars.fields, key=_field_rank):
        raise _what_is_missing(field, "bars", who, sorted(bars.fields - {"time"}, key=_field_rank))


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
    items = values.tolist() if hasattr(values, "tolist") else list(values)
    if items and isinstance(items[0], datetime.date):
        return _times_of(np.array(items, dtype="datetime64[s]"), where)
    fast = _dates.fast_dates(items) if clock is not False else None
    if fast is not None:  # text of one fixed-width form, read in one step
        days, seconds = fast
    else:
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


def _is_datetime_index(index):
    return getattr(index, "dtype", None) is not None and (
        index.dtype.kind == "M" or getattr(index, "tz", None) is not None)


def _index_order(index, where, note):
    """Whether a DatetimeIndex is wholly newest first (see time_order),
    without converting its times: pandas keeps its order at hand."""
    if index.is_unique and index.is_monotonic_increasing:
        return False
    return time_order(index.asi8, where, stacklevel=5, note=note,
                      describe=lambda k: str(index[k]))


def from_frame(df, *, code=None, index=None, series_type=0, needs=None, who=None):
    """Bars from a pandas DataFrame: columns open high low close volume
    amount and ext0 ... ext11 in any case, each optional; times from a `date`
    or `time` column (with both, `time` is the time of day), else from a
    DatetimeIndex, else none. Days are local noon, as velt-host takes them.
    With `needs` (a call's), only those fields are taken, and a missing one
    is refused (MissingField, naming `who`); the rows' order is checked all
    the same, and rows wholly newest first are taken in time order without
    a note, as the call gives its output in the rows' own order."""
    where = "DataFrame"
    found = columns_by_name(df.columns, where)
    wanted = [k for k in found if k not in ("date", "time")]
    if needs is not None:
        for field in sorted(needs - {"time"}, key=_field_rank):
            if field not in found:
                raise _what_is_missing(field, where, who, df.columns)
        wanted = [k for k in wanted if k in needs]
    times, clock, newest_first = None, False, None
    has_index_times = _is_datetime_index(df.index)
    if "date" in found or "time" in found or has_index_times:
        if needs is None or "time" in needs or not (
                has_index_times and "date" not in found and "time" not in found):
            times, clock = _frame_times(df, found, where)
        else:
            newest_first = _index_order(df.index, where, needs is None)
    elif needs is not None and "time" in needs:
        raise _what_is_missing("time", where, who, df.columns)
    columns = {key: floats(df[found[key]], f"{where} column {found[key]!r}") for key in wanted}
    return build(columns, times, code=_code(code, ""), index=index, series_type=series_type,
                 labels=df.index, source=None, clock_times=clock, n=len(df),
                 newest_first=newest_first, where=where, note=needs is None)


def _frame_times(df, found, where):
    if "date" in found:
        dates = df[found["date"]]
        if "time" in found:
            days, _ = _times_of_days(dates, where)
            seconds = _dated(_dates.parse_times_of_day, where,
                             [str(v).strip() for v in df[found["time"]]])
            return _dated(_dates.local_times, where, days, seconds), True
        return _times_of(dates.values if dates.dtype.kind == "M" else dates, where)
    if "time" in found:
        column = df[found["time"]]
        return _times_of(column, where, clock=False if column.dtype.kind in "OSU" else None)
    return _times_of(df.index, where)


def from_series(series, *, code=None, index=None, series_type=0, needs=None, who=None):
    """Bars from one pandas Series of closes, indexed like it; times from its
    DatetimeIndex, when it has one."""
    where = "Series of closes"
    if needs is not None:
        for field in sorted(needs - {"time", "close"}, key=_field_rank):
            raise MissingField(f"{who or 'the call'} reads the {field}, and a Series gives the "
                               "closes only: pass a DataFrame with that column", field)
    times, clock, newest_first = None, False, None
    if _is_datetime_index(series.index):
        if needs is None or "time" in needs:
            times, clock = _times_of(series.index, where)
        else:
            newest_first = _index_order(series.index, where, needs is None)
    elif needs is not None and "time" in needs:
        raise MissingField(f"{who or 'the call'} reads each bar's date, and the Series has no "
                           "DatetimeIndex: give it one, or pass a DataFrame with a 'date' column",
                           "time")
    wanted = needs is None or "close" in needs
    columns = {"close": floats(series, where)} if wanted else {}
    return build(columns, times, code=_code(code, ""), index=index, series_type=series_type,
                 labels=series.index, source=None, clock_times=clock, n=len(series),
                 newest_first=newest_first, where=where, note=needs is None)


def _field_rank(field):
    order = ("time",) + PRICE_FIELDS + EXT_FIELDS
    return order.index(field) if field in order else len(order)


def floats(values, where):
    """A column or series as float32: float32 and float64 rounded once, other
    numbers through float64 (exact for integers below 2^53); missing values
    (NaN, None, pandas' NA) NaN."""
    try:
        if hasattr(values, "to_numpy"):
            v = values.to_numpy()
            if v.dtype in (np.float32, np.float64):
                return v.astype(np.float32)
            return values.to_numpy(dtype=np.float64, na_value=np.nan).astype(np.float32)
        v = np.asarray(values)
        if v.dtype in (np.float32, np.float64):
            return v.astype(np.float32)
        return np.asarray(values, dtype=np.float64).astype(np.float32)
    except (TypeError, ValueError) as e:
        raise ValueError(f"{where}: not numbers ({e})") from None


def _code(code, default):
    return default if code is None else str(code)


def from_array(array, *, code=None, index=None, series_type=0, needs=None, who=None):
    """Bars from numpy: a structured array with fields named as a
    DataFrame's columns (time or date, open, high, low, close, volume, ...,
    each optional), or a one-dimensional array of closes. An array of
    BAR_DTYPE itself is used as it is."""
    array = np.asarray(array)
    if array.dtype == BAR_DTYPE:
        return Bars(array, code=_code(code, ""), index=index, series_type=series_type)
    if array.dtype.names is None:
        if array.ndim != 1 or array.dtype.kind not in "fiu":
            raise TypeError("bars from numpy need a structured array (fields open, high, ...) "
                            "or a one-dimensional array of closes")
        import pandas as pd
        return from_series(pd.Series(array), code=code, index=index, series_type=series_type,
                           needs=needs, who=who)
    where = "array"
    found = columns_by_name(array.dtype.names, where)
    if "ext" in [n.lower() for n in array.dtype.names]:
        raise ValueError(f"{where}: name the extended words ext0 ... ext11")
    wanted = [k for k in found if k not in ("date", "time")]
    if needs is not None:
        for field in sorted(needs - {"time"}, key=_field_rank):
            if field not in found:
                raise _what_is_missing(field, where, who, array.dtype.names)
        wanted = [k for k in wanted if k in needs]
    times, clock = None, False
    if "date" in found and "time" in found:
        days, _ = _times_of_days(array[found["date"]], where)
        seconds = _dated(_dates.parse_times_of_day, where, [str(v).strip() for v in array[found["time"]]])
        times, clock = _dated(_dates.local_times, where, days, seconds), True
    elif "date" in found:
        times, clock = _times_of(array[found["date"]], where)
    elif "time" in found:
        column = array[found["time"]]
        times, clock = _times_of(column, where, clock=False if column.dtype.kind in "OSU" else None)
    elif needs is not None and "time" in needs:
        raise _what_is_missing("time", where, who, array.dtype.names)
    columns = {k: floats(array[found[k]], f"{where} field {found[k]!r}") for k in wanted}
    return build(columns, times, code=_code(code, ""), index=index, series_type=series_type,
                 labels=None, source=None, clock_times=clock, n=len(array), where=where,
                 note=needs is None)


def bars(data, *, code=None, index=None, series_type=0, **csv_options):
    """Bars from a DataFrame, a Series of closes, a numpy structured array
    or array of closes, a CSV file's path or velt.Bars (returned as they are
    when no option is given), with every field the data has.

    code: the security's code text (default: the file name's stem for a
    file, none for other data); index: True for an index, default as
    velt-host: an index when the code is not all digits; series_type: the
    record's seriesType word. A bar file (a path) is read by velt-host's
    own reader and takes its options too: sep, date_order, thousands,
    missing, close and as_of (see velt.read_csv).
    """
    return of_call(data, code=code, index=index, series_type=series_type, **csv_options)


def of_call(data, *, code=None, index=None, series_type=0, needs=None, who=None,
            **csv_options):
    """bars(), taking from the data only the fields of `needs` (all where
    None) and refusing a missing one, in the words of the call `who`."""
    if isinstance(data, Bars):
        if needs is not None:
            missing_field(data, needs, who)
        if code is None and index is None and not series_type:
            return data
        b = Bars(data.array, data.ext, code=data.code if code is None else code,
                 index=index if index is not None else (None if code is not None else data.index),
                 series_type=series_type or data.series_type, labels=data._labels,
                 source=data.source, clock_times=data.clock_times, fields=data.fields)
        b.newest_first = data.newest_first
        return b
    if isinstance(data, (str, os.PathLike)):
        return _csvfile.read_csv(data, code=code, index=index, series_type=series_type,
                                 **csv_options)
    if csv_options:
        raise TypeError(f"{', '.join(sorted(csv_options))}: options of a bar file (a path), "
                        "not of data already read")
    kind = dict(code=code, index=index, series_type=series_type, needs=needs, who=who)
    if hasattr(data, "columns") and hasattr(data, "index"):
        return from_frame(data, **kind)
    if hasattr(data, "index") and hasattr(data, "to_numpy") and getattr(data, "ndim", 0) == 1:
        return from_series(data, **kind)
    if isinstance(data, np.ndarray):
        return from_array(data, **kind)
    raise TypeError(f"bars come from a DataFrame, a Series of closes, a numpy array, a CSV path "
                    f"or velt.Bars, not {type(data).__name__}")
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


