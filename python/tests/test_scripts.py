"""Scripts and screens: the text velt-host takes gives velt-host's numbers."""

import os
import shutil
import warnings

import numpy as np
import pandas as pd
import pytest

import velt
from conftest import (MARKET, MSFT, SAMPLES, STOCK, TREE, assert_same_output, host_column,
                      host_json, run_host, same_bits)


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


# Scripts that velt-host refuses: the package refuses each with the very
# message (the same engine), its source, line and column.
BAD_SCRIPTS = [
    "", "MYMACLOSE(5", "NOPE(1)", "HH(1, 2)", "MYMVAR(3, 3)", "HH(C)", "HHH(1, C)",
    "x = HH(1); x = HL(1)", "date = HH(1)", "Ext11 = HH(1)", "C = HH(1)",
    "MYMVAR(later, 3)\nlater = HH(1)", "MYMVAR(what, 3)", "HH(1) HL(1)", "HH(-)", "HH(1.2.3)",
    "HH(1e39)", "x = ma5 > ma20", "x = C >", "x = sum(C, 0)", "moyenne_\u00e9 = MYMACLOSE(5)",
]


@pytest.mark.parametrize("script", BAD_SCRIPTS, ids=[b or "empty" for b in BAD_SCRIPTS])
def test_bad_scripts_are_refused_as_velt_host_refuses_them(script):
    with pytest.raises(velt.ScriptError) as refused:
        velt.parse_script(script)
    e = refused.value
    assert str(e) == f"script:{e.line}:{e.column}: {e.message}"
    if script:
        p = run_host("run", MSFT, "-e", script, check=False)
        assert p.returncode == 2, p.stdout[:200]
        assert p.stderr == f"velt-host: -e:{e.line}:{e.column}: {e.message}\n"


def read_expression_table():
    """(expression, expected values) of tests/host/data/expressions.txt, the
    table velt-host runs too; None for a blank."""
    rows = []
    with open(os.path.join(TREE, "tests", "host", "data", "expressions.txt"), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                expression, values = line.split("|")
                rows.append((expression.strip(),
                             [None if v.strip() == "_" else v.strip() for v in values.split(",")]))
    return rows


def test_the_table_of_expressions_gives_its_values(fresh):
    rows = read_expression_table()
    script = "\n".join(["ma = MYMACLOSE(3)", "hole = choose(C == 1, back(C, 5), C)",
                        "nan = (C - C) / (C - C)"] +
                       [f"e{k} = {expression}" for k, (expression, _) in enumerate(rows)])
    bars = velt.read_csv(os.path.join(TREE, "tests", "host", "data", "expressions.csv"),
                         code="600000")
    got = velt.run(script, bars, library=fresh)
    for k, (expression, expected) in enumerate(rows):
        r = got[f"e{k}"]
        assert list(r.written) == [v is not None for v in expected], expression
        want = np.array([np.float32(v) if v is not None else 0 for v in expected], dtype=np.float32)
        assert same_bits(np.where(r.written, r.raw, 0), want), (expression, r.raw, expected)


def test_a_parsed_script_pickles_and_names_its_uses():
    import pickle
    script = velt.parse_script("ma = MYMACLOSE(5)\nup = cross(C, ma) and V > 0")
    assert [(s.label, s.entry["name"] if s.entry else None, s.uses) for s in script] == [
        ("ma", "MYMACLOSE", []), ("up", None, [0])]
    again = pickle.loads(pickle.dumps(script))
    assert [s.label for s in again] == ["ma", "up"] and again.text == script.text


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
