"""Screens on a Dask cluster: the securities run as tasks on the workers of a
distributed.Client, and the frame is the one a screen in this process gives.

Each task takes a run of securities in code order and gives one outcome per
security (its row, or the error that skipped it, with the warnings its bars
gave); the workers read the bar files themselves, so that only paths go out
and rows come back. Every worker loads its library once and calls it from
its threads. A script that keeps state between calls runs in one task on a
fresh copy of the library, in code order, as a screen in a new process does.

Nothing here imports Dask: the client is used through its methods. Nor
does it know how a row is made: the screen hands over its own functions
(a row of one security, the securities of its input, a skipped security's
report), which go to the workers by name like any task's function.

Every task's key starts with velt-screen-<token>-, a token new for each
screen, so that the scheduler's records tell one screen's tasks from
another's.
"""

import math
import os
import pickle
import socket
import time
import uuid
import warnings

from . import _bars, _library


class ClusterError(RuntimeError):
    """A worker that cannot give the screen this process would give."""


class StatefulScriptWarning(UserWarning):
    """A screen on a cluster that runs in one task: its script keeps state
    between calls, which only code order in one process gives as it should."""


def stateful_statements(statements):
    """The statements whose entries keep state between calls (the price
    stores, the hold bank, the last code, the hand-off, the random generator)."""
    return [s for s in statements if s.keeps_state]


# --- The local time of a process ---------------------------------------------

_WEEK = 7 * 86400
_zones = {}


def local_zone():
    """How this process turns times into local times: each change of the
    offset from UTC, a week apart, over every time a bar can hold. Two
    processes with the same value read dates to the same bar times."""
    key = (os.environ.get("TZ"), time.tzname)
    zone = _zones.get(key)
    if zone is None:
        changes, last = [], None
        for t in range(-(2 ** 31), 2 ** 31, _WEEK):
            offset = time.localtime(t).tm_gmtoff
            if offset != last:
                changes.append((t, offset))
                last = offset
        zone = _zones[key] = tuple(changes)
    return zone


def _zone_text():
    tz = os.environ.get("TZ")
    return f"TZ={tz}" if tz is not None else f"TZ unset, {'/'.join(time.tzname)}"


# --- On a worker ----------------------------------------------------------------

def _portable(error):
    """The error itself if it pickles, else a ValueError with its text."""
    try:
        pickle.loads(pickle.dumps(error))
        return error
    except Exception:  # noqa: BLE001  (any error that does not survive the trip)
        return ValueError(str(error))


def run_task(row_of, securities, fresh, zone, zone_text):
    """A task: each security's (row, error, warnings) in the order given,
    row_of(code, data, library=) making the row. fresh: on a fresh copy of
    the library, else on the worker's own."""
    if local_zone() != zone:
        raise ClusterError(f"the worker in process {os.getpid()} on {socket.gethostname()} reads "
                           f"local times in another time zone ({_zone_text()}) than the process "
                           f"that runs the screen ({zone_text}): start the workers with the same TZ")
    lib = _library.Library(fresh=True) if fresh else _library.current()
    out = []
    for code, _, data in securities:
        with _bars.keeping_warnings() as kept:
            try:
                row = row_of(code, data, library=lib)
                out.append((row, None, kept))
            except (ValueError, OSError) as e:
                out.append((None, _portable(e), kept))
    return out


# --- In the process that runs the screen --------------------------------------

def _threads(client):
    return max(1, sum(client.nthreads().values()))


def _runs(items, per_task):
    return [items[k:k + per_task] for k in range(0, len(items), per_task)]


def screen_rows(client, statements, securities, *, row_of, securities_of, skip, series_type,
                on_error, per_task, stacklevel):
    """The rows and skipped securities of a screen on the client's workers.

    row_of(code, data, library=): a security's row, or ValueError or OSError;
    it goes to the workers, so it pickles (a module's function, or a
    functools.partial of one). securities_of(securities, series_type): the
    (code, file, data) of the input in code order; a worker runs it for a
    folder. skip(skipped, what, error, on_error, stacklevel): records and
    reports a skipped security."""
    if not hasattr(client, "submit") or not hasattr(client, "nthreads"):
        raise TypeError(f"client is a Dask client (distributed.Client), not {type(client).__name__}")
    if per_task is not None and (not isinstance(per_task, int) or per_task < 1):
        raise ValueError("per_task is a number of securities, at least 1")
    token = uuid.uuid4().hex[:12]
    if isinstance(securities, (str, os.PathLike)):
        # The folder as the workers see it: listed by one of them.
        listed = client.submit(securities_of, os.fspath(securities), series_type,
                               key=f"velt-list-{token}").result()
    else:
        listed = securities_of(securities, series_type)
    # Data in this process's memory goes to the workers once, directly;
    # files are read where they lie.
    held = [k for k, (_, _, data) in enumerate(listed) if not isinstance(data, str)]
    if held:
        shipped = client.scatter([listed[k][2] for k in held], hash=False)
        for k, future in zip(held, shipped):
            listed[k] = listed[k][:2] + (future,)

    stateful = stateful_statements(statements)
    if stateful:
        names = ", ".join(dict.fromkeys(f"{s.entry['name']} ({s.entry['uses']})" for s in stateful))
        warnings.warn(f"the script keeps state between calls ({names}): its {len(listed)} securities "
                      "run in code order in one task, on a fresh copy of the library, so that each "
                      "call sees what the calls before it left", StatefulScriptWarning,
                      stacklevel=stacklevel)
        runs = [listed] if listed else []
    else:
        runs = _runs(listed, per_task or max(1, math.ceil(len(listed) / (4 * _threads(client)))))

    zone = local_zone()
    futures = [client.submit(run_task, row_of, run, bool(stateful), zone, _zone_text(),
                             key=f"velt-screen-{token}-{k}")
               for k, run in enumerate(runs)]
    rows, skipped = [], {}
    try:
        for run, future in zip(runs, futures):
            for (code, file, _), (row, error, kept) in zip(run, future.result()):
                for category, message in kept:
                    warnings.warn(message, category, stacklevel=stacklevel)
                if error is None:
                    rows.append(row)
                elif on_error == "raise":
                    raise error
                else:
                    skip(skipped, file or code, error, on_error, stacklevel=stacklevel)
    except BaseException:
        client.cancel(futures)
        raise
    return rows, skipped
