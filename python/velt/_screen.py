"""A screen: one script over many securities, one row each, in code order
in one process, so that what the library keeps between calls carries over
from security to security as in the charting program."""

import functools
import os
import stat
import time
import warnings

import numpy as np

from . import _bars, _cluster, _csvfile, _library, _script


class ScreenWarning(UserWarning):
    """A security that a screen skipped, and why."""


def code_key(code):
    """Sort key of code order: codes of digits by their number (2 before 10),
    then the others by name; equal numbers by name."""
    if _bars.all_digits(code):
        digits = code.lstrip("0")
        return (0, len(digits), digits, code)
    return (1, 0, "", code)


def security_files(folder):
    """The bar files of a folder (every name *.csv, any case) in code order
    of their stems, as velt-host's screen takes them: a name that is no
    regular file (a link to nothing, a FIFO, a folder) is listed too, and a
    screen of the folder skips it saying so (a path named in a list is read
    as it is)."""
    folder = os.fspath(folder)
    files = []
    with os.scandir(folder) as it:
        for entry in it:
            if os.path.splitext(entry.name)[1].lower() == ".csv":
                files.append((os.path.splitext(entry.name)[0], os.path.join(folder, entry.name)))
    if not files:
        raise FileNotFoundError(f"{folder}: no bar files (*.csv) in the folder")
    files.sort(key=lambda f: (code_key(f[0]), f[1]))
    return [path for _, path in files]


def _securities(securities, series_type):
    """(code, file, data) in code order; _load(code, data, series_type)
    gives the Bars. data is a file's path or the data as given."""
    if isinstance(securities, (str, os.PathLike)):
        return _of_files(security_files(securities))
    if isinstance(securities, dict):
        items = [(str(code), data) for code, data in securities.items()]
    else:
        items = []
        for data in securities:
            if isinstance(data, _bars.Bars):
                items.append((data.code, data))
            elif isinstance(data, (str, os.PathLike)):
                items.append((os.path.splitext(os.path.basename(os.fspath(data)))[0], data))
            else:
                raise TypeError("screen takes a folder, a dict {code: bars} or a list of "
                                "velt.Bars or file paths")
    items.sort(key=lambda item: code_key(item[0]))
    out = []
    for code, data in items:
        if isinstance(data, (str, os.PathLike)):
            data = os.fspath(data)
            out.append((code, data, data))
        else:
            out.append((code, getattr(data, "source", None), data))
    return out


class _Listed(str):
    """A path found by listing a folder, not named by the user: one that is
    no regular file is skipped unread, as velt-host's screen skips it."""


def _of_files(paths):
    """(code, file, data) of a folder's files in code order."""
    return [(os.path.splitext(os.path.basename(p))[0], p, _Listed(p)) for p in paths]


def _no_bar_file(path):
    """Why a path is no file to read bars from (a link to nothing, a FIFO,
    a folder), in velt-host's screen's words; None for a regular file or
    one that is not there (the reader says so)."""
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        return f"{path}: a link to nothing, not a bar file" if os.path.islink(path) else None
    except OSError:
        return None
    if stat.S_ISREG(mode):
        return None
    what = "a folder" if stat.S_ISDIR(mode) else "a FIFO" if stat.S_ISFIFO(mode) else \
        "not a regular file"
    return f"{path}: {what}{' (through a link)' if os.path.islink(path) else ''}, not a bar file"


def _load(code, data, series_type, as_of):
    """The bars of one security, up to as_of: a file is read up to that day
    only, so that a fault after it does not skip the security."""
    if isinstance(data, str):
        why = _no_bar_file(data) if isinstance(data, _Listed) else None
        if why:  # never opened: a FIFO would wait for a writer
            raise _csvfile.BarFileError(why, str(data))
        return _csvfile.read_csv(str(data), code=code, series_type=series_type, as_of=as_of)
    if isinstance(data, _bars.Bars) and data.code == code and not series_type:
        bars = data
    else:
        bars = _bars.bars(data, code=code, series_type=series_type)
    return bars if as_of is None else bars.upto(as_of)


def _row_of(statements, code, data, *, as_of, results, series_type, library):
    """One security's row, or ValueError or OSError where it cannot be
    read or run."""
    bars = _load(code, data, series_type, as_of)
    if len(bars) == 0:
        raise ValueError(f"{code}: no bars up to {as_of}")
    return screen_row(statements, bars, results=results, library=library)


def _skip(skipped, what, error, on_error, stacklevel):
    skipped[what] = str(error)
    if on_error == "warn":
        warnings.warn(f"screen skips {what}: {error}", ScreenWarning, stacklevel=stacklevel + 1)


def _date_of(t, clock):
    lt = time.localtime(int(t))
    text = f"{lt.tm_year:04d}-{lt.tm_mon:02d}-{lt.tm_mday:02d}"
    if clock:
        text += f"T{lt.tm_hour:02d}:{lt.tm_min:02d}:{lt.tm_sec:02d}"
    return np.datetime64(text)


def screen_row(statements, bars, *, results=False, library=None):
    """One security's row: code, index, bars, date and close of the last bar,
    each statement's last element (the float32 as written, None where
    untouched) and, with results=True, each statement's result."""
    outputs = _script.run(statements, bars, library=library)
    row = {"code": bars.code, "file": bars.source, "index": bars.index, "bars": len(bars),
           "date": _date_of(bars.time[-1], bars.clock_times), "close": bars.close[-1]}
    for label, r in outputs.items():
        row[label] = r.raw[-1] if r.written[-1] else None
    if results:
        for label, r in outputs.items():
            row[f"{label} result"] = r.result
    return row


def screen(script, securities, *, as_of=None, results=False, series_type=0, on_error="warn",
           library=None, client=None, per_task=None, causal=False):
    """Runs a script over securities in code order and gives a DataFrame
    with one row per security, indexed by code.

    securities: a folder of bar files (every *.csv), a dict {code: bars}
    (DataFrames, structured arrays, CSV paths or velt.Bars), or a list of
    velt.Bars or paths. as_of: a date; each security's bars up to and
    including that day only, so that no function sees a later bar.
    results: add a column "<statement> result" per statement. on_error:
    'warn' skips a security that cannot be read or run with a ScreenWarning,
    'skip' skips it silently, 'raise' stops. The skipped securities and
    their messages are in the frame's attrs["skipped"].

    The library's state (stores, hold bank, last code, hand-off) carries over
    from one security to the next and from earlier calls; velt.reload()
    before the screen gives it a clean start.

    client: a Dask client (distributed.Client): the securities run as tasks
    on its workers, each worker reading its own bar files (a folder or paths
    as the workers see them) with its own library, and the frame is the one
    the screen gives here. A script that keeps state between calls (see the
    catalogue's keeps_state) runs in code order in one task, from a fresh
    state, with a velt.StatefulScriptWarning. per_task: with a client, the
    securities per task (by default as many as make four tasks per worker
    thread).

    causal: refuse, with velt.LooksAheadError naming them and their
    horizons, a script with statements that look ahead (whose last values
    change as bars are added; velt.audit measures them), before any
    security is read.
    """
    if on_error not in ("warn", "skip", "raise"):
        raise ValueError("on_error is 'warn', 'skip' or 'raise'")
    statements = _script.script_of(script)
    if causal:
        from . import _audit
        _audit.refuse_looking_ahead(statements)
    for s in statements:
        if s.label in _COLUMNS:
            raise ValueError(f"a statement named {s.label!r} would take the place of the screen's "
                             f"column {s.label!r} ({' '.join(_COLUMNS)}): name it otherwise")
    if client is not None:
        if library is not None:
            raise TypeError("with a client each worker loads its own library (VELT_LIBRARY or the "
                            "package's); library= is for a screen in this process")
        row_of = functools.partial(_row_of, statements, as_of=as_of, results=results,
                                   series_type=series_type)
        rows, skipped = _cluster.screen_rows(client, statements, securities, row_of=row_of,
                                             securities_of=_securities, skip=_skip,
                                             series_type=series_type, on_error=on_error,
                                             per_task=per_task, stacklevel=3)
    else:
        lib = library if library is not None else _library.current()
        rows, skipped = [], {}
        for code, file, data in _securities(securities, series_type):
            try:
                rows.append(_row_of(statements, code, data, as_of=as_of, results=results,
                                    series_type=series_type, library=lib))
            except (ValueError, OSError) as e:
                if on_error == "raise":
                    raise
                _skip(skipped, file or code, e, on_error, stacklevel=2)
    return _frame(rows, skipped, statements, results)


_COLUMNS = ("code", "file", "index", "bars", "date", "close")


def _frame(rows, skipped, statements, results):
    import pandas as pd
    labels = [s.label for s in statements]
    columns = list(_COLUMNS) + labels
    if results:
        columns += [f"{label} result" for label in labels]
    frame = pd.DataFrame(rows, columns=columns)
    for label in labels:  # float64, NaN where the last element was left untouched
        frame[label] = np.array([np.nan if v is None else v for v in frame[label]],
                                dtype=np.float64)
    frame["close"] = frame["close"].astype(np.float32)
    frame = frame.set_index("code")
    frame.attrs["skipped"] = skipped
    frame.attrs["statements"] = [{"name": s.label, "call": s.call} for s in statements]
    return frame
