"""velt's formula functions on pandas DataFrames and numpy arrays.

    import pandas as pd, velt
    df = pd.read_csv("samples/msft-2000.csv", index_col="date", parse_dates=True)
    df["ma"] = velt.MYMACLOSE(df, n=5)       # a float64 Series, NaN where nothing was written
    df["smooth"] = velt.MYMVAR(df, df["ma"], n=3)   # a Series argument, matched by label
    df["hi"] = df.velt.HHH(field=2, n=20)    # the same functions as DataFrame methods
    r = velt.MYMACLOSE(df, n=5, full=True)   # velt.Result: float32 as written, written mask, ...

Every entry of the library's export table is a function here with named
parameters (velt.catalogue() lists them); calls go through ctypes to
libvelt.so and release the GIL while the library works. The library's
module-wide state (price stores, hold bank, last code, hand-off) is shared
by every call in the process; velt.reload() loads a fresh copy for a clean
start. HRAND's generator is per thread. velt.screen(..., client=c) runs a
screen on the workers of a Dask client (Dask itself is optional).
velt.audit(script, bars) tells which statements look ahead and how far;
velt.screen(..., causal=True) refuses a script with one.
"""

from ._audit import LooksAheadError, audit
from ._bars import BAR_DTYPE, EXT_WORDS, BarWarning, Bars, MissingField, bars
from ._call import Refused, Result
from ._cluster import ClusterError, StatefulScriptWarning
from ._csvfile import BarFileError, read_csv
from ._functions import *  # noqa: F401,F403  (one function per catalogue entry)
from ._functions import __all__ as _entry_names
from ._library import Library, LibraryError, current as library, find_library, reload
from ._numbers import UNTOUCHED_BITS
from ._screen import ScreenWarning, code_key, screen, screen_row, security_files
from ._script import Outputs, ScriptError, Statement, parse as parse_script, run
from ._catalogue import VERSION as __version__
from . import _accessor

_accessor.register()  # df.velt.NAME(...)


def _note_a_changed_table():
    # An editable install's bindings are made once, at install: say so when
    # the export table has changed since.
    import hashlib
    import os
    import warnings
    from ._catalogue import TABLE, TABLE_DIGEST
    if TABLE and os.path.isfile(TABLE):
        with open(TABLE, "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != TABLE_DIGEST:
                warnings.warn(f"{TABLE} has changed since velt's bindings were made from it: run "
                              "`pip install --no-build-isolation -e ./python` again",
                              stacklevel=3)


_note_a_changed_table()


def catalogue():
    """The catalogue: one dict per entry (name, shape, companion, uses,
    horizon, horizon_param, horizon_parameter, arguments, argument_names,
    parameters, gives, refused, looks, looks_ahead, keeps_state), in table
    order. argument_names: the function's parameter names (the field number
    is `field`; `arguments` is the table's text with those names).
    keeps_state: whether the entry keeps state between calls (it reads or
    writes the stores, the hold bank, the last code, the hand-off or the
    random generator), so that the order of calls changes what it gives.
    looks_ahead: whether a value, or the result, can depend on bars after
    the one it is computed for, so that it sees the future of a study.
    horizon: how far beyond the bar it computes a value reads, so how many
    later bars can still change that value ('none', 'param_minus_one':
    N - 1 bars, 'param_then_stores': N bars and then the stored prices,
    'last_bar', 'first_bar': 1 bar there, 'to_last', 'to_last_above_10',
    'result_to_last': values as 'none' but the result depends on every
    later bar); horizon_param the parameter (1-4) that N is, or 0, and
    horizon_parameter its name; looks the same in words."""
    from ._catalogue import ENTRIES
    return [dict(e) for e in ENTRIES]


__all__ = ["BAR_DTYPE", "EXT_WORDS", "BarFileError", "BarWarning", "Bars", "ClusterError",
           "Library", "LibraryError", "LooksAheadError", "MissingField", "Outputs", "Refused",
           "Result", "ScreenWarning", "ScriptError", "StatefulScriptWarning", "Statement",
           "UNTOUCHED_BITS", "audit", "bars", "catalogue", "code_key", "find_library", "library",
           "parse_script", "read_csv",
           "reload", "run", "screen", "screen_row", "security_files"] + list(_entry_names)
