"""Bar files read as velt-host reads them.

A header row names the columns (date or time, open, high, low, close,
volume, optional amount and ext0 ... ext11, in any order and case; others
are ignored), then one bar a row. Fields are CSV as RFC 4180 has it (quotes,
doubled quotes, separators and line ends inside quotes); the separator is
the one of comma, semicolon and tab that the header line uses most, or
sep=. With a semicolon, a decimal comma reads as a point. A quoted number
may group its thousands ("1,187,300"; "1.187.300,5" with a semicolon).
UTF-8 with or without a byte-order mark, or UTF-16 with one.
"""

import csv
import io
import os
import re

import numpy as np

from . import _dates, _numbers, _records


class BarFileError(ValueError):
    """A bar file that cannot be read: `path`, `line` (1-based or None) and the message."""

    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: {message}" if line else f"{path}: {message}")
        self.path, self.line, self.message = path, line, message

    def __reduce__(self):  # pickled as it was made (a screen's worker sends it back)
        return type(self), (self.path, self.line, self.message)


def _decode(raw, path):
    if raw.startswith(b"\xef\xbb\xbf"):
        data, encoding = raw[3:], "utf-8"
    elif raw.startswith((b"\xff\xfe\x00\x00", b"\x00\x00\xfe\xff")):
        raise BarFileError(path, None, "the file is UTF-32 (by its byte-order mark); "
                                       "save it as UTF-8 or UTF-16")
    elif raw.startswith(b"\xff\xfe"):
        data, encoding = raw[2:], "utf-16-le"
    elif raw.startswith(b"\xfe\xff"):
        data, encoding = raw[2:], "utf-16-be"
    else:
        data, encoding = raw, "utf-8"
    try:
        text = data.decode(encoding)
    except UnicodeDecodeError as e:
        line = data[:e.start].count(b"\n") + 1 if encoding == "utf-8" else None
        found = data[e.start:e.start + 1].hex().upper()
        raise BarFileError(path, line, f"the file is not {encoding.upper().replace('-LE', '').replace('-BE', '')}: "
                                       f"byte 0x{found} cannot be read; save it as UTF-8") from None
    if "\0" in text:
        line = text[:text.index("\0")].count("\n") + 1
        hint = " (UTF-16 without a byte-order mark?)" if encoding == "utf-8" else ""
        raise BarFileError(path, line, f"the file holds a NUL character{hint}; a bar file is text")
    return text


def _lines(text):
    start = 0
    for m in re.finditer(r"\r\n|\r|\n", text):
        yield text[start:m.start()]
        start = m.end()
    yield text[start:]


def _header_separator(text):
    for line in _lines(text):
        if line.strip(" \t"):
            counts = {}
            quoted = False
            for c in line:
                if c == '"':
                    quoted = not quoted
                elif not quoted and c in ",;\t":
                    counts[c] = counts.get(c, 0) + 1
            if not counts:
                return ","
            return max((",", ";", "\t"), key=lambda c: counts.get(c, 0))
    return ","


_GROUPED_POINT = re.compile(r"[+-]?\d{1,3}(?:,\d{3})+(?:\.\d*)?\Z")  # 1,187,300.5
_GROUPED_COMMA = re.compile(r"[+-]?\d{1,3}(?:\.\d{3})+(?:,\d*)?\Z")  # 1.187.300,5
_DECIMAL_COMMA = re.compile(r"[+-]?\d*,\d*(?:[eE][+-]?\d+)?\Z")


def _plain_number(text, sep):
    """A number's text with grouping and a decimal comma undone."""
    if sep == ";":
        if "," in text:
            if _DECIMAL_COMMA.match(text):
                return text.replace(",", ".")
            if _GROUPED_COMMA.match(text):
                return text.replace(".", "").replace(",", ".")
        return text
    if "," in text and _GROUPED_POINT.match(text):
        return text.replace(",", "")
    return text


def read_csv(path, *, code=None, index=None, series_type=0, sep=None, date_order=None):
    """The bars of a CSV file (see the module's text for the format).

    code: default the file name's stem; index: default as velt-host, an
    index when the code is not all digits; sep: ',', ';' or '\\t', default
    from the header line; date_order: 'dmy' or 'mdy' for dates such as
    3/2/2015. Raises BarFileError naming the file and line; warns
    (BarWarning) for a file read newest first and for bars that are
    probably wrong (high below low, a negative price or volume).
    """
    path = os.fspath(path)
    if sep not in (None, ",", ";", "\t"):
        raise ValueError(f"sep is ',', ';' or a tab, not {sep!r}")
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise BarFileError(path, None, f"cannot open the bar file: {e.strerror}") from None
    text = _decode(raw, path)
    sep = sep or _header_separator(text)
    strip = " " if sep == "\t" else " \t"
    if '"' in text:
        header, header_line, columns, lines = _quoted_records(text, sep, strip, path)
    else:
        header, header_line, columns, lines = _plain_records(text, sep, strip, path)
    if header is None:
        raise BarFileError(path, 1, "the file is empty: a header row and bars are needed")

    where = {}
    for k, name in enumerate(header):
        key = name.lower()
        if key in ("date", "time") + _records.PRICE_FIELDS + _records.EXT_FIELDS:
            if key in where:
                raise BarFileError(path, header_line, f'column "{key}" appears twice')
            where[key] = k
    if "date" not in where and "time" not in where:
        raise BarFileError(path, header_line, 'missing column "date" (or "time") in the header'
                           + _separator_hint(header, sep))
    for c in _records.REQUIRED:
        if c not in where:
            raise BarFileError(path, header_line, f'missing column "{c}" in the header'
                               + _separator_hint(header, sep))
    if not lines:
        raise BarFileError(path, header_line + 1, "no bars after the header row")
    padded = any(c in text for c in strip)

    def texts(key):
        column = columns[where[key]]
        return [t.strip(strip) for t in column] if padded else list(column)

    values = {}
    for key in _records.PRICE_FIELDS + _records.EXT_FIELDS:
        if key in where:
            values[key] = _number_column(texts(key), key, sep, path, lines)

    def date_text(i):
        parts = [columns[where[k]][i].strip(strip) for k in ("date", "time") if k in where]
        return " ".join(parts)

    try:
        if "date" in where:
            days, seconds = _dates.parse_dates(texts("date"), date_order)
            if "time" in where:
                if seconds is not None:
                    raise _dates.DateError(int(np.flatnonzero(seconds)[0]) if seconds.any() else 0,
                                           "the date has a time of day, and there is a time column")
                seconds = _dates.parse_times_of_day(texts("time"))
            clock = seconds is not None
            times = _dates.local_times(days, seconds) if clock else _dates.local_noon(days)
            labels = (days.astype("datetime64[D]") if not clock
                      else days.astype("datetime64[D]") + seconds.astype("timedelta64[s]"))
        else:
            times, clock = _dates.parse_epoch_seconds(texts("time")), True
            labels = None
    except _dates.DateError as e:
        column = "date" if "date" in where else "time"
        raise BarFileError(path, lines[e.row], f'{column} "{date_text(e.row)}": {e}') from None

    stem = os.path.splitext(os.path.basename(path))[0] if not os.path.basename(path).startswith(".") \
        else os.path.basename(path)
    try:
        the_code = _records.check_code(stem if code is None else code)
    except ValueError as e:
        raise BarFileError(path, None, f"{e}; give another with code=") from None
    try:
        bars = _records.build(values, times, code=the_code, index=index, series_type=series_type,
                           labels=labels, source=path, clock_times=clock,
                           positions=lines, describe=date_text)
    except ValueError as e:
        raise BarFileError(path, None, str(e).split(": ", 1)[1]) from None
    bars.fields = _records.ALL_FIELDS  # as velt-host reads a file: amount and ext words 0 if absent
    _warn_doubtful(bars, path, lines if bars.array is not None else None, times)
    return bars


def _ragged(path, line, fields, width):
    return BarFileError(path, line, f"ragged row: {fields} fields where the header has {width}")


def _quoted_records(text, sep, strip, path):
    """(header, its line, columns, each row's first line) through the csv
    module: quoted fields may hold separators, quotes and line ends."""
    reader = csv.reader(io.StringIO(text, newline=""), delimiter=sep, quotechar='"',
                        doublequote=True, strict=True)
    header = header_line = None
    rows, lines, last = [], [], 0
    try:
        for row in reader:
            first, last = last + 1, reader.line_num
            if not row or (len(row) == 1 and not row[0].strip(strip)):
                continue
            if header is None:
                header, header_line = [h.strip(strip) for h in row], first
            else:
                if len(row) != len(header):
                    raise _ragged(path, first, len(row), len(header))
                rows.append(row)
                lines.append(first)
    except csv.Error as e:
        raise BarFileError(path, reader.line_num, f"bad CSV: {e}") from None
    return header, header_line, [list(c) for c in zip(*rows)], lines


def _plain_records(text, sep, strip, path):
    """The same for a file without quotes: one record a line, split in C."""
    body = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    keep = [i for i, line in enumerate(body) if line.strip(strip + "\t")]
    if not keep:
        return None, None, [], []
    header = [h.strip(strip) for h in body[keep[0]].split(sep)]
    data = [body[i] for i in keep[1:]]
    width = len(header)
    counts = [line.count(sep) for line in data]
    if set(counts) - {width - 1}:
        k = next(k for k, c in enumerate(counts) if c != width - 1)
        raise _ragged(path, keep[k + 1] + 1, counts[k] + 1, width)
    flat = sep.join(data).split(sep) if data else []
    return header, keep[0] + 1, [flat[k::width] for k in range(width)], [i + 1 for i in keep[1:]]


def _separator_hint(header, sep):
    if len(header) == 1 and header[0]:
        return f' (it has one column, {header[0][:40]!r}: give the separator with sep=)'
    return ""


def _number_column(texts, key, sep, path, lines):
    joined = "".join(texts)
    plain = [_plain_number(t, sep) for t in texts] if "," in joined else texts
    if plain is not texts:
        joined = "".join(plain)
    bad = None
    if not _numbers._ALLOWED.issuperset(joined) or "" in plain:
        bad = next(i for i, t in enumerate(plain) if not _numbers.is_number_text(t))
    else:
        try:
            wide = np.fromiter(map(float, plain), np.float64, len(plain))
        except ValueError:
            bad = next(i for i, t in enumerate(plain) if not _numbers.is_number_text(t))
    if bad is not None:
        t = texts[bad]
        what = "empty value" if not t else f'bad number "{t}"'
        raise BarFileError(path, lines[bad], f'{what} in column "{key}"')
    narrow = _numbers.to_float32(plain, wide)
    out_of_range = ~np.isfinite(narrow)
    zeros = np.flatnonzero((narrow == 0) & ~out_of_range)
    for i in zeros:
        if any(c in "123456789" for c in plain[i].split("e")[0].split("E")[0]):
            out_of_range[i] = True
            break
    if out_of_range.any():
        i = int(np.flatnonzero(out_of_range)[0])
        raise BarFileError(path, lines[i], f'number "{texts[i]}" in column "{key}" is out of the '
                                           "range of a float")
    return narrow


def _warn_doubtful(bars, path, lines, times):
    """One warning per file for bars that are probably wrong, at the first."""
    a = bars.array
    checks = [(a["high"] < a["low"], "high below low")]
    for f in ("open", "high", "low", "close", "volume"):
        checks.append((a[f] < 0, f"a negative {f}"))
    doubtful = np.zeros(len(a), dtype=bool)
    for mask, _ in checks:
        doubtful |= mask
    if not doubtful.any():
        return
    i = int(np.flatnonzero(doubtful)[0])
    line = lines[int(np.argsort(times, kind="stable")[i])]
    what = ", ".join(text for mask, text in checks if mask[i])
    more = int(doubtful.sum()) - 1
    _records.warn(f"{path}:{line}: {what}, probably a wrong bar"
               + (f" ({more} more such bar{'s' if more != 1 else ''} in the file)" if more else ""),
               _records.BarWarning, stacklevel=3)
