"""Bar times of DataFrames and arrays as velt-host makes them from a file: a
day is local noon of that day, a date with a clock is that local time, a
`time` column is seconds since 1970 UTC. Local means the process's time zone
(TZ), through the C library. (Files are read by velt-host's own reader.)"""

import re
import time

import numpy as np

INT32_MIN, INT32_MAX = -2**31, 2**31 - 1
EPOCH_ORDINAL = 719163  # date(1970, 1, 1).toordinal()

_DAYS_IN_MONTH = np.array([0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31])


class DateError(ValueError):
    """A date or time that cannot be read; `row` is its 0-based position."""

    def __init__(self, row, message):
        super().__init__(message)
        self.row = row

    def __reduce__(self):
        return type(self), (self.row, str(self))


def calendar_day(value, name="the day"):
    """The datetime.date a day is given as: a date, a datetime or Timestamp
    (its own calendar day, whatever its zone), or text and numpy values
    that numpy reads (2024-01-03)."""
    import datetime
    if isinstance(value, datetime.datetime):
        return value.date()
    if isinstance(value, datetime.date):
        return value
    try:
        day = np.datetime64(value, "D").astype(object)  # a datetime.date in years 1 to 9999
    except (TypeError, ValueError):
        day = None
    if not isinstance(day, datetime.date):
        raise ValueError(f"{name} is a day of the years 1 to 9999 (a date or its text "
                         f"YYYY-MM-DD), not {value!r}")
    return day


def days_from_civil(y, m, d):
    """Days since 1970-01-01 of proleptic Gregorian dates (numpy arrays)."""
    y = np.asarray(y, dtype=np.int64) - (np.asarray(m) <= 2)
    m = np.asarray(m, dtype=np.int64)
    d = np.asarray(d, dtype=np.int64)
    era = np.where(y >= 0, y, y - 399) // 400
    yoe = y - era * 400
    doy = (153 * (m + np.where(m > 2, -3, 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def civil_from_day(day):
    import datetime
    d = datetime.date.fromordinal(int(day) + EPOCH_ORDINAL)
    return d.year, d.month, d.day


def valid_days(y, m, d):
    """True where y-m-d is a calendar day."""
    y, m, d = (np.asarray(a, dtype=np.int64) for a in (y, m, d))
    ok = (m >= 1) & (m <= 12) & (d >= 1)
    leap = ((y % 4 == 0) & (y % 100 != 0)) | (y % 400 == 0)
    top = _DAYS_IN_MONTH[np.clip(m, 0, 12)] - ((m == 2) & ~leap)
    return ok & (d <= top)


def _local(y, mo, d, h, mi, s):
    """mktime of a local clock time, or None."""
    try:
        return int(time.mktime((y, mo, d, h, mi, s, 0, 0, -1)))
    except (OverflowError, ValueError):
        return None


_noon_cache = {}


def _noon_of(day):
    key = (time.tzname, time.timezone, day)
    t = _noon_cache.get(key)
    if t is None:
        y, m, d = civil_from_day(day)
        t = _local(y, m, d, 12, 0, 0)
        if t is not None:
            lt = time.localtime(t)
            if (lt.tm_year, lt.tm_mon, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec) != (y, m, d, 12, 0, 0):
                t = None
        if t is not None and not INT32_MIN <= t <= INT32_MAX:
            t = None
        _noon_cache[key] = t if t is not None else False
    return t if t is not False else None


def _unique(values):
    """np.unique(values, return_inverse=True), in one pass where the values
    are in order already (bars are)."""
    if len(values) > 1 and (values[1:] >= values[:-1]).all():
        new = np.empty(len(values), dtype=bool)
        new[0] = True
        np.not_equal(values[1:], values[:-1], out=new[1:])
        return values[new], np.cumsum(new) - 1
    return np.unique(values, return_inverse=True)


def local_noon(days):
    """int32 times of local noon of each day (days since 1970-01-01)."""
    days = np.asarray(days, dtype=np.int64)
    unique, where = _unique(days)
    noons = np.empty(len(unique), dtype=np.int64)
    for k, day in enumerate(unique):
        t = _noon_of(int(day))
        if t is None:
            row = int(np.flatnonzero(where == k)[0])
            raise DateError(row, "has no 32-bit time value on this system")
        noons[k] = t
    return noons[where].astype(np.int32)


def local_times(days, seconds):
    """int32 times of local clock times: a day and the seconds since its
    midnight (as on the clock), each as mktime takes it."""
    days = np.asarray(days, dtype=np.int64)
    seconds = np.asarray(seconds, dtype=np.int64)
    unique, where = _unique(days)
    # Each day's offset from UTC at its start, noon and end: one offset for
    # the whole day unless the zone changes it that day.
    offsets = np.zeros((len(unique), 3), dtype=np.int64)
    steady = np.ones(len(unique), dtype=bool)
    for k, day in enumerate(unique):
        y, m, d = civil_from_day(int(day))
        for j, (h, mi, s) in enumerate(((0, 0, 0), (12, 0, 0), (23, 59, 59))):
            t = _local(y, m, d, h, mi, s)
            if t is None:
                steady[k] = False
            else:
                offsets[k, j] = int(day) * 86400 + h * 3600 + mi * 60 + s - t
        steady[k] &= offsets[k, 0] == offsets[k, 1] == offsets[k, 2]
    out = days * 86400 + seconds - offsets[where, 1]
    for r in np.flatnonzero(~steady[where]):  # the days on which the offset changes
        y, m, d = civil_from_day(int(days[r]))
        sod = int(seconds[r])
        t = _local(y, m, d, sod // 3600, sod // 60 % 60, sod % 60)
        if t is None:
            raise DateError(int(r), "has no 32-bit time value on this system")
        out[r] = t
    bad = np.flatnonzero((out < INT32_MIN) | (out > INT32_MAX))
    if len(bad):
        raise DateError(int(bad[0]), "has no 32-bit time value on this system")
    return out.astype(np.int32)


def _offset(t):
    return time.localtime(int(t)).tm_gmtoff


def local_labels(times, with_clock):
    """Naive local datetime64 of int32 times (the dates velt-host prints).

    The local clock is the instant plus the zone's offset, which changes a
    few times a year: the offset is asked at the start and the end of each
    hour the times fall in, and for each time only in an hour where the
    two differ."""
    times = np.asarray(times, dtype=np.int64)
    hours, where = _unique(times // 3600)
    first = np.array([_offset(h * 3600) for h in hours], dtype=np.int64)
    last = np.array([_offset(h * 3600 + 3599) for h in hours], dtype=np.int64)
    offsets = first[where]
    for i in np.flatnonzero((first != last)[where]):
        offsets[i] = _offset(times[i])
    out = (times + offsets).astype("datetime64[s]")
    return out if with_clock else out.astype("datetime64[D]")


# --- Date text ---------------------------------------------------------------

_CLOCK = r"(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?"
_YMD = re.compile(r"(\d{4})([-/.])(\d{1,2})\2(\d{1,2})" + _CLOCK + r"\Z")
_COMPACT = re.compile(r"(\d{4})(\d{2})(\d{2})\Z")
_YEAR_LAST = re.compile(r"(\d{1,2})([-/.])(\d{1,2})\2(\d{4})" + _CLOCK + r"\Z")
_TIME_OF_DAY = re.compile(r"(\d{1,2}):(\d{2})(?::(\d{2}))?\Z")
DATE_FORMS = "YYYY-MM-DD, YYYYMMDD, YYYY/MM/DD, YYYY.MM.DD, optionally with HH:MM[:SS]"


# The fixed-width forms read in one vectorised step: (width, separators
# {position: allowed characters}, positions of the digits of year, month,
# day, hour, minute, second).
_FIXED = {
    8: ({}, (0, 4), (4, 6), (6, 8), None, None, None),
    10: ({4: "-/.", 7: "-/."}, (0, 4), (5, 7), (8, 10), None, None, None),
    16: ({4: "-/.", 7: "-/.", 10: " T", 13: ":"}, (0, 4), (5, 7), (8, 10), (11, 13), (14, 16), None),
    19: ({4: "-/.", 7: "-/.", 10: " T", 13: ":", 16: ":"}, (0, 4), (5, 7), (8, 10), (11, 13),
         (14, 16), (17, 19)),
}


def fast_dates(texts):
    """(days, seconds or None) of date texts that all have one fixed-width
    form (YYYY-MM-DD, YYYYMMDD, YYYY/MM/DD, YYYY.MM.DD, each optionally with
    HH:MM or HH:MM:SS after a space or T), read in one vectorised step; None
    where they do not, or where one is not a day or a time of day (the row
    by row reading then says which)."""
    try:
        n = len(texts)
        if n == 0:
            return None
        width = len(texts[0])
        if width not in _FIXED:
            return None
        joined = "\n".join(texts).encode("ascii")
    except (TypeError, UnicodeError, AttributeError):
        return None
    if len(joined) != n * (width + 1) - 1:
        return None
    rows = np.frombuffer(joined + b"\n", dtype=np.uint8).reshape(n, width + 1)
    if not (rows[:, width] == 10).all():
        return None  # a text of another width
    separators, *spans = _FIXED[width]
    for k, allowed in separators.items():
        if not np.isin(rows[:, k], np.frombuffer(allowed.encode(), dtype=np.uint8)).all():
            return None
    if 4 in separators and not (rows[:, 4] == rows[:, 7]).all():
        return None  # 2020-01/02

    def number(span):
        v = np.zeros(n, dtype=np.int32)
        for k in range(*span):
            d = rows[:, k] - np.uint8(48)
            if not (d < 10).all():
                raise ValueError
            v = v * 10 + d
        return v
    try:
        y, m, day, hh, mm, ss = (None if span is None else number(span) for span in spans)
    except ValueError:
        return None
    # The calendar only once per run of rows on the same day.
    key = (y * 100 + m) * 100 + day
    new = np.empty(n, dtype=bool)
    new[0] = True
    np.not_equal(key[1:], key[:-1], out=new[1:])
    first = np.flatnonzero(new)
    if not valid_days(y[first], m[first], day[first]).all():
        return None
    days = days_from_civil(y[first], m[first], day[first])[np.cumsum(new) - 1]
    if hh is None:
        return days, None
    if ss is None:
        ss = np.zeros(n, dtype=np.int32)
    if (hh > 23).any() or (mm > 59).any() or (ss > 59).any():
        return None
    return days, (hh * 3600 + mm * 60 + ss).astype(np.int64)


def parse_dates(texts):
    """(days, seconds of the day or None) of date texts of a DataFrame's
    column, in the forms DATE_FORMS. A date with the year last (3/2/2015)
    is refused: pandas.to_datetime with dayfirst or a format says which it
    is. Raises DateError naming the first bad row.
    """
    fast = fast_dates(texts)
    if fast is not None:
        return fast
    n = len(texts)
    ymd = np.zeros((n, 3), dtype=np.int64)
    seconds = np.zeros(n, dtype=np.int64)
    any_clock = False
    for i, t in enumerate(texts):
        m = _YMD.match(t)
        clock = None
        if m:
            ymd[i] = int(m[1]), int(m[3]), int(m[4])
            clock = m.group(5, 6, 7)
        elif (m := _COMPACT.match(t)):
            ymd[i] = int(m[1]), int(m[2]), int(m[3])
        elif _YEAR_LAST.match(t):
            raise DateError(i, f"date {t!r} puts the year last: convert the column with "
                               "pandas.to_datetime(..., dayfirst=True or False) or a format")
        else:
            raise DateError(i, f"bad date {t!r} ({DATE_FORMS})")
        if not valid_days(*ymd[i]):
            raise DateError(i, f"bad date {t!r}: no such day")
        if clock and clock[0] is not None:
            s = _clock_seconds(clock)
            if s is None:
                raise DateError(i, f"bad time of day in {t!r}")
            seconds[i] = s
            any_clock = True
    return days_from_civil(ymd[:, 0], ymd[:, 1], ymd[:, 2]), (seconds if any_clock else None)


def _clock_seconds(groups):
    h, mi, s = int(groups[0]), int(groups[1]), int(groups[2] or 0)
    if h > 23 or mi > 59 or s > 59:
        return None
    return h * 3600 + mi * 60 + s


def parse_times_of_day(texts):
    """Seconds since midnight of HH:MM[:SS] texts."""
    out = np.empty(len(texts), dtype=np.int64)
    for i, t in enumerate(texts):
        m = _TIME_OF_DAY.match(t)
        s = _clock_seconds(m.groups()) if m else None
        if s is None:
            raise DateError(i, f"bad time of day {t!r} (HH:MM or HH:MM:SS)")
        out[i] = s
    return out


def parse_epoch_seconds(texts):
    """int32 times of whole seconds since 1970-01-01 00:00 UTC."""
    values = None
    if set("".join(texts)) <= set("0123456789+-") and max(map(len, texts), default=0) <= 12:
        try:
            values = np.fromiter(map(int, texts), np.int64, len(texts))
        except ValueError:
            values = None
    if values is not None:
        bad = np.flatnonzero((values < INT32_MIN) | (values > INT32_MAX))
        if len(bad) == 0:
            return values.astype(np.int32)
        i = int(bad[0])
    else:
        i = next(k for k, t in enumerate(texts) if not re.fullmatch(r"[+-]?[0-9]{1,11}", t)
                 or not INT32_MIN <= int(t) <= INT32_MAX)
    raise DateError(i, f"bad time {texts[i]!r} (whole seconds since 1970-01-01 00:00 UTC, 32 bits)")
