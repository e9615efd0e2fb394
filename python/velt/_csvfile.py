"""Bar files read by velt-host's own reader (the velt_bars_* functions of
libvelt-script.so): the bars, the notes and the refusals velt-host gives for
the same file and options, the options named as velt-host's.

    bars = velt.read_csv("prices.csv", sep=";", thousands="dot", missing="nan")

README.md describes the files the reader takes: CSV in UTF-8 or UTF-16, a
header row (date and time, or one date-time column; open, high, low, close,
optional volume, amount and ext0 ... ext11, in any order and case, in angle
brackets or not), the separator and each column's number form found from the
file, missing values left out with a note, and so on.
"""

import ctypes
import os
import re

import numpy as np

from . import _dates, _engine, _records


class BarFileError(ValueError):
    """A bar file the reader refuses, with its one-line message (str(e), as
    velt-host prints it). `path` is the file; `line` and `column` (1-based)
    where the message names them, else None; `message` the text after them."""

    def __init__(self, text, path=None):
        super().__init__(text)
        self.text, self.path = text, path
        self.line = self.column = None
        self.message = text
        if path is not None and text.startswith(path + ":"):
            rest = text[len(path) + 1:]
            where = re.match(r"(\d+):(\d+): ", rest)
            if where:
                self.line, self.column = int(where[1]), int(where[2])
                rest = rest[where.end():]
            self.message = rest.lstrip()

    def __reduce__(self):  # pickled as it was made (a screen's worker sends it back)
        return type(self), (self.text, self.path)


# Each option's words, as velt-host's options take them (any case), and
# the number the reader takes for each.
_SEPARATORS = {",": ",", "comma": ",", ";": ";", "semicolon": ";", "\t": "\t", "tab": "\t"}
_DATE_ORDERS = {"dmy": 1, "mdy": 2}
_THOUSANDS = {"dot": 1, "none": 2}
_MISSING = {"skip": 0, "nan": 1, "refuse": 2}


def _word(value, words, name):
    if value is None:
        return None
    key = value.lower() if isinstance(value, str) else value
    if not isinstance(key, str) or key not in words:
        shown = " or ".join(repr(w) for w in words)
        raise ValueError(f"{name} is {shown}, not {value!r}")
    return words[key]


def read_csv(path, *, code=None, index=None, series_type=0, sep=None, date_order=None,
             thousands=None, missing="skip", close=None, as_of=None):
    """The bars of a bar file, read by velt-host's own reader: the bars,
    notes and refusals that `velt-host run FILE` gives with the same options.

    code: the security's code (--code; default the file name's stem);
    index: True for an index (--index; default, as velt-host: an index
    when the code is not all digits; False: not an index whatever the code);
    series_type: the record's seriesType word (--series-type);
    sep: ',', ';' or '\\t' (or 'comma', 'semicolon', 'tab'; --sep; default
    found from the header); date_order: 'dmy' or 'mdy' for dates with the
    year last such as 3/2/2015 (--date-order; default: from a day above 12
    in the file, else refused); thousands: 'dot' or 'none', what a dot is
    where a comma is the decimal point (--thousands; default: from each
    column's values, else refused); missing: 'skip' (a bar with an empty,
    null, NaN, - or N/A value is left out), 'nan' (kept, NaN there) or
    'refuse' (--missing); close: the header of the column read as the close,
    such as 'Adj Close' (--close); as_of: a date: the bars up to that local
    day only, nothing after it read (--as-of).

    Each note or warning of the reader (bars left out, lines passed over,
    the order of day and month found, the file newest first, bars that are
    probably wrong, ...) is a velt.BarWarning with the reader's text; a
    refused file raises velt.BarFileError with the reader's message.
    (velt-host run's own note that a code not all digits makes an index is
    no reader's note: Bars.index says it here.)
    """
    path = os.fspath(path)
    if isinstance(path, bytes):
        path = os.fsdecode(path)
    options = _engine.BarsOptions()
    if code is not None:
        code = str(code)
        if "\0" in code:
            raise ValueError("a code holds no NUL character")
        options.code = code.encode("utf-8", "surrogateescape")
    options.index = 1 if index else 0
    options.series_type = int(series_type)
    separator = _word(sep, _SEPARATORS, "sep")
    options.separator = ord(separator) if separator else 0
    options.date_order = _word(date_order, _DATE_ORDERS, "date_order") or 0
    options.thousands = _word(thousands, _THOUSANDS, "thousands") or 0
    options.missing = _word(missing, _MISSING, "missing") or 0
    if close is not None:
        if not isinstance(close, str) or not close.strip():
            raise ValueError(f"close names a column, not {close!r}")
        options.close = close.encode("utf-8")
    if as_of is not None:
        day = _dates.calendar_day(as_of, "as_of")
        options.as_of = day.year * 10000 + day.month * 100 + day.day

    e = _engine.engine()
    error = ctypes.create_string_buffer(4096)
    handle = e.velt_bars_read(os.fsencode(path), ctypes.byref(options), error, len(error))
    if not handle:
        raise BarFileError(_engine.error_text(error), path)
    try:
        n = e.velt_bars_count(handle)
        array = np.empty(n, dtype=_records.BAR_DTYPE)
        ext = np.empty((n, _records.EXT_WORDS), dtype=np.float32)
        if n:
            ctypes.memmove(array.ctypes.data, e.velt_bars_bars(handle), array.nbytes)
            ctypes.memmove(ext.ctypes.data, e.velt_bars_ext(handle), ext.nbytes)
        the_code = e.velt_bars_code(handle).decode("utf-8", "surrogateescape")
        flag = e.velt_bars_index(handle)
        series = e.velt_bars_series_type(handle)
        clock = e.velt_bars_clock_times(handle) == 1
        notes = [e.velt_bars_note(handle, k).decode("utf-8", "replace")
                 for k in range(e.velt_bars_note_count(handle))]
    finally:
        e.velt_bars_free(handle)
    level = _records.outside_stacklevel()
    for note in notes:
        _records.warn(note, _records.BarWarning, stacklevel=level)
    # A file gives every field: those it has no column for are 0, as
    # velt-host gives them to the functions.
    return _records.Bars(array, ext, code=the_code, index=False if index is False else flag != 0,
                         series_type=series, source=path, clock_times=clock,
                         fields=_records.ALL_FIELDS)
