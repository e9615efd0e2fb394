"""What a call gives back: written and untouched elements, NaN results,
refusals, series arguments, and the library's state."""

import re

import numpy as np
import pandas as pd
import pytest

import velt
from velt import _call
from conftest import MSFT


@pytest.fixture(scope="module")
def bars():
    return velt.read_csv(MSFT)


def test_untouched_elements_are_missing_and_nan_results_stay_nan(bars):
    series = bars.close.astype(np.float32).copy()
    series[10] = np.nan
    r = velt.MYMVAR(bars, series, n=3, full=True)
    assert r.result == 2 and list(r.written[:3]) == [False, False, True]
    assert np.isnan(r.values[10:13]).all() and r.written[10:13].all()
    s = r.to_series()
    assert s.dtype == "Float32" and s.index.equals(pd.DatetimeIndex(bars.labels))
    assert list(s.isna()) == list(~r.written)                  # missing: untouched only
    assert np.isnan(s.array._data[10:13]).all()                 # NaN results kept as NaN
    assert s.iloc[3] == pytest.approx(np.mean(bars.close[1:4]))
    # The Series back as a series argument gives what the Result gives.
    again = velt.MYMVAR(bars, s, n=2, start=r.first, full=True)
    same = velt.MYMVAR(bars, r, n=2, full=True)
    assert same.result == again.result and np.array_equal(same.raw.view(np.uint32),
                                                          again.raw.view(np.uint32))


def test_a_result_as_series_starts_where_its_function_said(bars):
    ma = velt.MYMACLOSE(bars, n=5, full=True)
    smooth = velt.MYMVAR(bars, ma, n=3, full=True)
    assert (ma.result, smooth.result, smooth.lookback) == (4, 6, 2)
    assert not smooth.written[:6].any() and smooth.written[6:].all()
    assert velt.MYMVAR(bars, ma, n=3, start=0, full=True).result == 2


NOT_POSITIVE_AT_3 = np.array([1, 2, 3, 0, 5] + [1] * 244, np.float32)


@pytest.mark.parametrize("name, args, written", [
    ("MYMACLOSE", (0,), []),
    ("HH", (-1,), []),
    # A data condition: written up to the first value that is not positive.
    ("HBSVAR", (NOT_POSITIVE_AT_3, 0), [1, 2]),
])
def test_refused_calls_raise_or_come_back_with_check_false(bars, name, args, written):
    f = getattr(velt, name)
    r = f(bars, *args, check=False, full=True)
    assert r.result == -1 and r.refused
    assert list(np.flatnonzero(r.written)) == written
    why = re.escape(_call.ENTRIES[name]["refused"])
    with pytest.raises(velt.Refused, match=rf"^{name}\(.*\) was refused \(result -1\): it refuses when {why}") as caught:
        f(bars, *args)
    assert caught.value.result.result == -1


def test_a_refusal_the_catalogue_cannot_explain_points_to_the_help(bars, monkeypatch):
    monkeypatch.setitem(_call.ENTRIES, "MYMACLOSE", dict(_call.ENTRIES["MYMACLOSE"], refused=""))
    with pytest.raises(velt.Refused, match=r"MYMACLOSE\(n=0\) was refused \(result -1\): .*"
                                           r"help\(velt\.MYMACLOSE\)"):
        velt.MYMACLOSE(bars, n=0)


def test_hinvar_minus_one_from_bar_zero_is_its_result_not_a_refusal(fresh):
    b = velt.bars(pd.DataFrame({"open": 1.0, "high": 1.0, "low": 1.0, "close": 1.0, "volume": 1.0},
                               index=pd.date_range("2024-01-02", periods=5)), code="600000")
    series = np.array([1, 2, 3, 4, 5], np.float32)
    r = velt.HINVAR(b, series, store=4, slot=2, library=fresh, full=True)
    assert (r.result, r.refused, list(np.flatnonzero(r.written)), r.raw[2]) == (-1, False, [2], 5)
    assert velt.HOC(b, slot=2, library=fresh, full=True).raw[-1] == 5
    assert velt.HINVAR(b, series, store=4, slot=2, start=2, library=fresh, full=True).result == 1
    with pytest.raises(velt.Refused):
        velt.HINVAR(b, series, store=0, slot=2, library=fresh)


@pytest.mark.parametrize("call, error", [
    (lambda b: velt.MYMVAR(b, np.ones(3), n=3), ValueError),        # a series of the wrong length
    (lambda b: velt.MYMVAR(b, 5, n=3), TypeError),                  # a number where a series goes
    (lambda b: velt.HH(b, field=b.close), TypeError),                # a series where a number goes
    (lambda b: velt.HH(b, field="two"), TypeError),
    (lambda b: velt.HH(b, field=True), TypeError),
    (lambda b: velt.MYMVAR(b, b.close, n=3, start=-1), ValueError),
])
def test_wrong_arguments_are_refused_before_the_call(bars, call, error):
    with pytest.raises(error):
        call(bars)


def test_state_is_the_librarys_and_reload_gives_a_clean_one(bars):
    velt.HIC(bars, slot=7, value=42.5)
    assert velt.HOC(bars, slot=7, full=True).raw[-1] == 42.5            # shared by calls in the process
    old = velt.library()
    fresh = velt.reload()
    assert velt.library() is fresh and fresh is not old
    assert velt.HOC(bars, slot=7, full=True).raw[-1] == 0               # the copy's stores start empty
    assert velt.HOC(bars, slot=7, library=old, full=True).raw[-1] == 42.5
    assert old.HOC(bars, slot=7, full=True).raw[-1] == 42.5             # a Library has the functions too


def test_empty_bars_are_a_valid_call():
    empty = velt.Bars(np.zeros(0, velt.BAR_DTYPE), code="600000")
    r = velt.MYMACLOSE(empty, n=5, full=True)
    assert (len(r), r.result) == (0, 4)
