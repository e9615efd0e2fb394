"""Scripts and screens: the text velt-host takes gives velt-host's numbers."""

import os
import shutil
import warnings

import numpy as np
import pandas as pd
import pytest

import velt
from conftest import (MARKET, MSFT, SAMPLES, STOCK, assert_same_output, host_column, host_json,
                      run_host, same_bits)


SCRIPTS = [
    ("samples", open(os.path.join(SAMPLES, "averages.velt")).read()),
    ("fields_names_and_repeats",
     "hi = HH(2)\n lo = HLL(3, 10); HH(2); HH(2)\n d = HMAVAR(C, 4)\n r = HSSVAR(hi, 0)\n"
     "m = MYMVAR(lo, 2.9) # a comment\n vol = HB(5, +1e0); a = HB(6, 1)\n"),
    ("stores_carry_from_call_to_call", "HIC(3, 17.25); s = HOC(3); HINVAR(C, 2, 4); t = HOH(4)\n"
     "HINNVAR(C, 1, 0); HINCVAR(O, 1, 0)"),
    ("refused_calls_run_on", "bad = MYMACLOSE(0); ok = MYMVAR(bad, 3); HA(90)"),
]


@pytest.mark.parametrize("path", [MSFT, STOCK])
@pytest.mark.parametrize("name, script", SCRIPTS, ids=[s[0] for s in SCRIPTS])
def test_script_gives_what_velt_host_gives(name, script, path, fresh):
    want = host_json("run", path, "-e", script)
    got = velt.run(script, velt.read_csv(path), library=fresh)
    assert [(s["name"], s["call"], s["result"], s["lookback"]) for s in want["statements"]] == \
        [(label, r.call, r.result, r.lookback) for label, r in got.items()]
    for label, r in got.items():
        assert_same_output(r, [row[label] for row in want["rows"]])


def test_nested_calls_run_first_as_statements_of_their_own(fresh):
    script = "s = MYMVAR(MYMACLOSE(5), 3)\n HSSVAR(MYMVAR(MYMACLOSE(5), 2), 0)"
    statements = velt.parse_script(script)
    assert [(s.label, s.call) for s in statements] == [
        ("MYMACLOSE(5)", "MYMACLOSE(5)"), ("s", "MYMVAR(MYMACLOSE(5), 3)"),
        ("MYMACLOSE(5)_2", "MYMACLOSE(5)"), ("MYMVAR(MYMACLOSE(5), 2)", "MYMVAR(MYMACLOSE(5), 2)"),
        ("HSSVAR(MYMVAR(MYMACLOSE(5), 2), 0)", "HSSVAR(MYMVAR(MYMACLOSE(5), 2), 0)")]
    bars = velt.read_csv(MSFT)
    got = velt.run(script, bars, library=fresh)
    flat = velt.run("ma = MYMACLOSE(5); s = MYMVAR(ma, 3)", bars, library=fresh)
    assert same_bits(got["s"].raw, flat["s"].raw) and got["s"].result == flat["s"].result
    want = host_json("run", MSFT, "-e", script)
    for s in want["statements"]:
        assert_same_output(got[s["name"]], [row[s["name"]] for row in want["rows"]])


# (script, the message's start: line:column: text)
BAD_SCRIPTS = [
    ("", r"1:1: the script has no statements"),
    ("MYMACLOSE(5", r"1:12: expected ',' or '\)' in the call of MYMACLOSE, found the end of the script"),
    ("NOPE(1)", r"1:1: unknown function 'NOPE'"),
    ("HH(1, 2)", r"1:1: HH takes 1 argument \(code 0-4"),
    ("MYMVAR(3, 3)", r"1:8: MYMVAR takes a series as its first argument"),
    ("HH(C)", r"1:4: HH takes a number as its first argument, not a series"),
    ("HHH(1, C)", r"1:8: argument 2 of HHH must be a number"),
    ("x = HH(1); x = HL(1)", r"1:12: 'x' is already defined on line 1"),
    ("date = HH(1)", r"1:1: 'date' is a column of the bars"),
    ("Ext11 = HH(1)", r"1:1: 'Ext11' is a column of the bars"),
    ("C = HH(1)", r"1:1: 'C' is a bar field and cannot name a statement"),
    ("MYMVAR(later, 3)\nlater = HH(1)", r"1:8: 'later' is used before it is defined \(on line 2\)"),
    ("MYMVAR(what, 3)", r"1:8: unknown name 'what'"),
    ("HH(1) HL(1)", r"1:7: expected a new line or ';' after the call, found 'HL'"),
    ("HH(-)", r"1:4: expected a number after '-'"),
    ("HH(1.2.3)", r"1:4: bad number '1.2.3'"),
    ("HH(1e39)", r"1:4: number '1e39' is out of the range of a float"),
]


@pytest.mark.parametrize("script, message", BAD_SCRIPTS, ids=[b[0] or "empty" for b in BAD_SCRIPTS])
def test_bad_scripts_are_refused_where_velt_host_refuses_them(script, message):
    with pytest.raises(velt.ScriptError, match="^script:" + message):
        velt.parse_script(script)
    p = run_host("run", MSFT, "-e", script, check=False) if script else None
    assert p is None or p.returncode == 2, p.stdout[:200]


STATEFUL = "new = HBH(1)\n last = HBH(2)\n kept = HOC(2); HIC(2, 1)\n ma = MYMACLOSE(20)"


def host_screen_rows(folder, script, *options):
    want = host_json("screen", folder, "-e", script, "--results", *options)
    return want["securities"]


def test_screen_gives_velt_host_screen_in_code_order_with_state_carried(fresh):
    want = host_screen_rows(MARKET, STATEFUL)
    got = velt.screen(STATEFUL, MARKET, results=True, library=fresh)
    assert list(got.index) == [w["code"] for w in want]
    assert list(got["index"]) == [w["index"] for w in want]
    assert list(got["bars"]) == [w["bars"] for w in want]
    assert [str(d)[:10] for d in got["date"].values.astype("datetime64[D]")] == [w["date"] for w in want]
    closes, _ = host_column(w["close"] for w in want)
    assert same_bits(got["close"].to_numpy(np.float32), closes)
    for label in ("new", "last", "kept", "ma"):
        values, written = host_column(w["values"][label] for w in want)
        column = got[label]
        assert list(column.isna()) == list(~written)
        assert same_bits(column.to_numpy(np.float32, na_value=0), np.where(written, values, 0))
        assert list(got[f"{label} result"]) == [w["results"][label] for w in want]
    # The state carried over: the store written for one security is read by the next.
    assert list(got["kept"].iloc[:2]) == [0, 1]


def test_screen_of_a_dict_of_frames_is_the_screen_of_the_folder():
    frames = {}
    for path in velt.security_files(MARKET):
        code = os.path.splitext(os.path.basename(path))[0]
        frames[code] = pd.read_csv(path, parse_dates=["date"], index_col="date",
                                   float_precision="round_trip")
    shuffled = dict(reversed(list(frames.items())))
    from_folder = velt.screen(STATEFUL, MARKET, library=velt.Library(fresh=True))
    from_frames = velt.screen(STATEFUL, shuffled, library=velt.Library(fresh=True))
    pd.testing.assert_frame_equal(from_folder.drop(columns="file"), from_frames.drop(columns="file"))


def test_screen_as_of_a_day_sees_no_later_bar(tmp_path):
    script = "hi = HH(2); ma = MYMACLOSE(5)"
    got = velt.screen(script, MARKET, as_of="2001-06-29", library=velt.Library(fresh=True))
    assert (got["date"] <= pd.Timestamp("2001-06-29")).all()
    one = velt.read_csv(os.path.join(MARKET, "600000.csv")).upto("2001-06-29")
    alone = velt.run(script, one, library=velt.Library(fresh=True))
    assert got.loc["600000", "hi"] == alone["hi"].raw[-1]
    want = host_screen_rows(MARKET, script, "--as-of", "2001-06-29")
    values, _ = host_column(w["values"]["hi"] for w in want)
    assert same_bits(got["hi"].to_numpy(np.float32), values)


def test_screen_skips_a_file_it_cannot_read(tmp_path):
    folder = tmp_path / "market"
    shutil.copytree(MARKET, folder)
    (folder / "000003.csv").write_text("date,open\n2024-01-02,1\n")
    with pytest.warns(velt.ScreenWarning, match="000003.csv.*missing column"):
        got = velt.screen("HH(2)", folder, library=velt.Library(fresh=True))
    assert "000003" not in got.index and len(got) == 7
    assert list(got.attrs["skipped"]) == [str(folder / "000003.csv")]
    with pytest.raises(velt.BarFileError):
        velt.screen("HH(2)", folder, on_error="raise")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert len(velt.screen("HH(2)", folder, on_error="skip")) == 7


@pytest.mark.parametrize("name", ["code", "file", "index", "bars"])
def test_a_statement_named_as_a_column_of_the_screen_is_refused(name):
    with pytest.raises(ValueError, match=f"a statement named '{name}' would take the place of"):
        velt.screen(f"{name} = HZQDM(1)", MARKET)
