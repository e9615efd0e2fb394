"""velt.audit gives velt-host audit's figures; a causal screen refuses a
script that looks ahead."""

import io
import os

import numpy as np
import pandas as pd
import pytest

import velt
from conftest import MARKET, STOCK, TREE, run_host
from velt import _audit

AUDIT_SCRIPT = os.path.join(TREE, "tests", "host", "data", "audit.velt")
AUDIT_TABLE = os.path.join(TREE, "tests", "host", "expected", "audit-table.csv")


def as_host_text(frame):
    """The frame's cells as velt-host's CSV writes them."""
    def text(v):
        if v is None or v is pd.NA or (isinstance(v, float) and np.isnan(v)):
            return ""
        if isinstance(v, (bool, np.bool_)):
            return "true" if v else "false"
        return str(v)
    return [[s] + [text(v) for v in row] for s, row in zip(frame.index, frame.itertuples(index=False))]


def test_the_table_of_scripts_gives_the_hosts_verdicts_and_horizons():
    # Causal averages, each kind of look-ahead, one nested in a causal call,
    # statements that keep state or read the clock: the host's own table.
    got = velt.audit(open(AUDIT_SCRIPT).read(), STOCK)
    want = pd.read_csv(AUDIT_TABLE, dtype=str, keep_default_na=False)
    assert list(got.reset_index().columns) == list(want.columns)
    assert as_host_text(got) == want.values.tolist()
    assert got.attrs["looks_ahead"] and len(got.attrs["prefixes"]) == 400


@pytest.mark.parametrize("script, dense, spread", [
    ("w = HHH(2, 7); MYMVAR(w, 3); HB(0, 2)", 300, 100),
    ("HMPA(0, 0); HV1(5); first = HH(1)", 20, 7),
    ("s = MYMACLOSE(3); r = HBSVAR(s, 0); MYMVAR(r, 2)", 0, 30),
])
def test_any_prefixes_give_the_hosts_figures(script, dense, spread):
    got = velt.audit(script, STOCK, dense=dense, spread=spread)
    p = run_host("audit", STOCK, "-e", script, "--csv", "--dense", str(dense), "--spread",
                 str(spread), check=False)
    assert p.returncode == (1 if got.attrs["looks_ahead"] else 0)
    want = pd.read_csv(io.StringIO(p.stdout), dtype=str, keep_default_na=False)
    assert as_host_text(got) == want.values.tolist()


@pytest.mark.parametrize("bars, dense, spread, lengths", [
    (1, 300, 100, []),
    (6, 300, 100, [1, 2, 3, 4, 5]),
    (10, 3, 3, [1, 4, 6, 7, 8, 9]),
    (10, 3, 1, [1, 7, 8, 9]),
    (10, 0, 20, [1, 2, 3, 4, 5, 6, 7, 8, 9]),
])
def test_prefixes_are_the_last_bars_and_a_spread_from_the_first(bars, dense, spread, lengths):
    assert _audit.prefix_lengths(bars, dense, spread) == lengths


def test_stateful_statements_are_named_and_not_called():
    lib = velt.Library(fresh=True)
    got = velt.audit("k = HIC(3, 42.5); back = HOC(3); m = MYMVAR(back, 2)", STOCK, library=lib)
    assert list(got["verdict"]) == ["keeps_state", "looks_ahead", "looks_ahead"]
    assert list(got["measured"]) == [False] * 3
    assert got.loc["m", "not_measured"] == "keeps state: HOC (the price stores)"
    # Nothing was stored: a reader on the same library still sees 0.
    assert velt.HOC(velt.read_csv(STOCK), slot=3, library=lib).values[-1] == 0


def test_a_causal_screen_refuses_a_script_that_looks_ahead():
    with pytest.raises(velt.LooksAheadError,
                       match=r"w = HHH\(2, 4\): 3 bars \(HHH: N - 1 = 3 bars\); "
                             r"MYMVAR\(w, 2\): 3 bars"):
        velt.screen("ma = MYMACLOSE(2); w = HHH(2, 4); MYMVAR(w, 2)", MARKET, causal=True)
    causal = velt.screen("ma = MYMACLOSE(2); r = HRAND(1)", MARKET, causal=True,
                         library=velt.Library(fresh=True))
    assert list(causal.columns[-2:]) == ["ma", "r"]
