"""Bars from bar files (read by velt-host's own reader), DataFrames and
numpy arrays: the same bars as velt-host reads, whatever the input."""

import json
import os
import time
import warnings

import numpy as np
import pandas as pd
import pytest

import velt
from conftest import MSFT, STOCK, TREE, host_column, run_host, same_bits

H = "date,open,high,low,close,volume"
# The picker's codes for the extended words it reads: ext0 1 2 6 7 8.
EXT_CODES = {5: 0, 6: 1, 7: 2, 8: 6, 9: 7, 10: 8}
PROBE = "; ".join(f"x{k} = HMP1A({k}, 0)" for k in EXT_CODES)
ZONES = ["UTC", "America/New_York", "Asia/Shanghai"]

BAR_DATA = os.path.join(TREE, "tests", "host", "data")


def bar_files():
    """Every bar file of the host's tests and, for a wider run, of the
    folders in VELT_MORE_BAR_FILES (separated as PATH is)."""
    folders = [BAR_DATA] + [f for f in os.environ.get("VELT_MORE_BAR_FILES", "").split(os.pathsep)
                            if f]
    found = []
    for folder in folders:
        for root, _, names in os.walk(folder):
            found += [os.path.join(root, n) for n in sorted(names) if n.lower().endswith(".csv")]
    return sorted(found)


def file_id(path):
    return os.path.relpath(path, BAR_DATA) if path.startswith(BAR_DATA) else path


# The files whose options change what they give: (file in bars/, read_csv
# options, the same as velt-host's).
OPTIONS = [
    ("thousands-either.csv", {"thousands": "dot"}, ["--thousands", "dot"]),
    ("thousands-either.csv", {"thousands": "NONE"}, ["--thousands", "none"]),
    ("thousands-dots.csv", {"thousands": "none"}, ["--thousands", "none"]),
    ("missing.csv", {"missing": "nan"}, ["--missing", "nan"]),
    ("missing.csv", {"missing": "refuse"}, ["--missing", "refuse"]),
    ("adjusted.csv", {"close": "Adj Close"}, ["--close", "Adj Close"]),
    ("adjusted.csv", {"close": "adjusted"}, ["--close", "adjusted"]),
    ("ambiguous.csv", {"date_order": "dmy"}, ["--date-order", "dmy"]),
    ("ambiguous.csv", {"date_order": "mdy"}, ["--date-order", "mdy"]),
    ("day-first-settled.csv", {"date_order": "mdy"}, ["--date-order", "mdy"]),
    ("semicolon.csv", {"date_order": "dmy", "sep": ";"}, ["--date-order", "dmy", "--sep", ";"]),
    ("tab.csv", {"sep": "tab"}, ["--sep", "tab"]),
    ("tab.csv", {"sep": ";"}, ["--sep", "semicolon"]),
    ("quoted.csv", {"code": "600519", "series_type": 3}, ["--code", "600519",
                                                          "--series-type", "3"]),
    ("quoted.csv", {"code": "12345678901"}, ["--code", "12345678901"]),
    ("quoted.csv", {"index": True}, ["--index"]),
]
CASES = [(path, {}, []) for path in bar_files()] + [
    (os.path.join(BAR_DATA, "bars", f), options, host) for f, options, host in OPTIONS]


@pytest.fixture(params=ZONES)
def zone(request, monkeypatch):
    monkeypatch.setenv("TZ", request.param)
    time.tzset()
    yield request.param
    monkeypatch.undo()
    time.tzset()


def reader_lines(stderr, path):
    """The reader's lines of velt-host's standard error: its notes, or its
    one refusal (velt-host's own notes on the code and the calls left out)."""
    lines = [line[len("velt-host: "):] for line in stderr.splitlines()]
    return [line for line in lines if line.startswith(path) and "taken as an index" not in line]


def read_as_the_package(path, options):
    """(bars or None, the BarWarnings' texts, the BarFileError's text)."""
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        try:
            bars = velt.read_csv(path, **options)
        except velt.BarFileError as e:
            return None, [], str(e)
    notes = [str(w.message) for w in seen if issubclass(w.category, velt.BarWarning)]
    return bars, notes, None


@pytest.mark.parametrize("case", CASES, ids=[" ".join([file_id(c[0])] + c[2]) for c in CASES])
def test_every_bar_file_reads_as_velt_host_reads(case, zone):
    """The same bars bit for bit, the same notes word for word, or the same
    refusal, whatever the file, its options and the zone."""
    path, options, host_options = case
    p = run_host("run", path, "-e", PROBE, "--json", *host_options, env={"TZ": zone},
                 check=False)
    assert p.returncode in (0, 2), p.stderr
    bars, notes, refusal = read_as_the_package(path, options)
    if p.returncode == 2:
        assert [refusal] == reader_lines(p.stderr, path)
        return
    assert refusal is None, refusal
    assert notes == reader_lines(p.stderr, path)
    want = json.loads(p.stdout, parse_float=str)
    rows = want["rows"]
    assert list(bars.time) == [r["time"] for r in rows]
    for field in velt._bars.PRICE_FIELDS:
        values, _ = host_column(r[field] for r in rows)
        assert same_bits(bars.array[field], values), field
    for code, word in EXT_CODES.items():
        values, _ = host_column(r[f"x{code}"] for r in rows)
        assert same_bits(bars.ext[:, word], values), f"ext{word}"
    security = want["security"]
    assert (bars.code, bars.index, len(bars)) == (security["code"], security["index"],
                                                  security["bars"])
    # Daily bars or bars with a time of day, dated as velt-host dates them.
    assert [str(d).replace("T", " ") for d in bars.labels] == [r["date"] for r in rows]


def write(tmp_path, content, name="600123.csv"):
    path = tmp_path / name
    path.write_bytes(content if isinstance(content, bytes) else content.encode())
    return str(path)


def test_one_column_one_number_form(tmp_path):
    # A volume 310.151 beside 1.310.151: the column groups thousands with
    # dots, so both do; never 310.151 beside 1310151.
    path = write(tmp_path, "Date;Open;High;Low;Close;Volume\n2020-01-02;1,5;1,6;1,4;1,5;1.310.151\n"
                           "2020-01-03;1,5;1,6;1,4;1,5;310.151\n", "100002.csv")
    bars = velt.read_csv(path)
    assert list(bars.volume) == [1310151, 310151] and list(bars.close) == [1.5, 1.5]
    assert list(velt.MYMVAR(bars, bars.volume, n=1)) == [1310151, 310151]


# (missing=, the closes, the volumes, the note or the refusal)
MISSING = [
    ("skip", [10.5, 12.5], [100, 300], r":3:12: note: 2 bars have a missing value \(an empty field, "
     r"the first here\): left out \(--missing nan keeps such bars with NaN there\)"),
    ("nan", [10.5, np.nan, 11.5, 12.5], [100, np.nan, np.nan, 300], r"kept, with NaN there"),
    ("refuse", None, None, r':3:12: empty value in column "open"'),
]


@pytest.mark.parametrize("missing, closes, volumes, said", MISSING, ids=[m[0] for m in MISSING])
def test_missing_values(missing, closes, volumes, said, tmp_path):
    path = write(tmp_path, f"{H}\n2024-01-02,10,11,9,10.5,100\n2024-01-03,,,,,\n"
                           "2024-01-04,11,12,10,11.5,-\n2024-01-05,12,13,11,12.5,300\n")
    if closes is None:
        with pytest.raises(velt.BarFileError, match=said) as refused:
            velt.read_csv(path, missing=missing)
        assert (refused.value.path, refused.value.line, refused.value.column) == (path, 3, 12)
        assert refused.value.message == 'empty value in column "open"'
        return
    with pytest.warns(velt.BarWarning, match=said):
        bars = velt.read_csv(path, missing=missing)
    assert same_bits(bars.close, closes) and same_bits(bars.volume, volumes)


def test_a_file_without_volume_reads_it_as_zero_with_a_note(tmp_path):
    path = write(tmp_path, "Date,Open,High,Low,Close\n2024-01-02,1,2,0.5,1.5\n")
    with pytest.warns(velt.BarWarning, match="no volume column: every bar's volume is 0"):
        bars = velt.read_csv(path)
    assert list(bars.volume) == [0] and velt.HMP1A(bars, field=12, x=0).iloc[0] == 0


def test_notes_name_the_line_that_read_the_file(tmp_path):
    path = write(tmp_path, "Date,Open,High,Low,Close\n2024-01-02,1,2,0.5,1.5\n")
    for read in (velt.read_csv, velt.bars, lambda p: velt.MYMACLOSE(p, n=1),
                 lambda p: velt.run("HA(1)", p)):
        with pytest.warns(velt.BarWarning) as seen:
            read(path)
        assert [w.filename for w in seen] == [__file__]


@pytest.mark.parametrize("options, message", [
    ({"sep": "|"}, "sep is ',' or 'comma' or ';'"),
    ({"thousands": "comma"}, "thousands is 'dot' or 'none', not 'comma'"),
    ({"missing": "zero"}, "missing is 'skip' or 'nan' or 'refuse'"),
    ({"date_order": "ymd"}, "date_order is 'dmy' or 'mdy'"),
    ({"close": ""}, "close names a column"),
    ({"as_of": "someday"}, "as_of is a day"),
    ({"code": "6\0"}, "NUL"),
])
def test_options_the_reader_does_not_take_are_refused_before_reading(options, message):
    with pytest.raises(ValueError, match=message) as refused:
        velt.read_csv(MSFT, **options)
    assert not isinstance(refused.value, velt.BarFileError)


def test_bars_of_a_path_take_the_reader_options_and_data_refuses_them():
    assert len(velt.bars(MSFT, as_of="2000-09-29")) == 3
    with pytest.raises(TypeError, match="thousands: options of a bar file"):
        velt.bars(velt.read_csv(MSFT).to_frame(), thousands="dot")


def test_as_of_reads_no_further_than_the_day(tmp_path):
    # The fault after the day is never read.
    path = write(tmp_path, f"{H}\n2024-01-02,1,2,0.5,1.5,100\n2024-01-03,1,2,0.5,1.5,100\n"
                           "2024-01-04,1,2,0.5,x,100\n")
    with pytest.raises(velt.BarFileError, match=":4:"):
        velt.read_csv(path)
    for as_of in ("2024-01-03", np.datetime64("2024-01-03"), pd.Timestamp("2024-01-03 15:00"),
                  pd.Timestamp("2024-01-03 08:00", tz="Asia/Tokyo")):
        assert len(velt.read_csv(path, as_of=as_of)) == 2
    assert len(velt.read_csv(path, as_of="2023-12-31")) == 0
    # Bars already read are cut at the same day as a file read up to it.
    whole = velt.read_csv(MSFT)
    for as_of in ("2000-09-29", pd.Timestamp("2000-09-29 08:00", tz="Asia/Tokyo")):
        assert len(whole.upto(as_of)) == len(velt.read_csv(MSFT, as_of=as_of)) == 3


def test_refusals_keep_their_place_and_pickle(tmp_path):
    import pickle
    path = write(tmp_path, f"{H}\n2024-01-02,1,1,1,x1,1\n")
    with pytest.raises(velt.BarFileError) as refused:
        velt.read_csv(path)
    e = refused.value
    assert str(e) == f'{path}:2:18: bad number "x1" in column "close"'
    assert (e.path, e.line, e.column, e.message) == (path, 2, 18, 'bad number "x1" in column "close"')
    again = pickle.loads(pickle.dumps(e))
    assert (str(again), again.path, again.line, again.column) == (str(e), path, 2, 18)
    missing = str(tmp_path / "none.csv")
    with pytest.raises(velt.BarFileError, match="cannot open the bar file") as refused:
        velt.read_csv(missing)
    assert (refused.value.path, refused.value.line) == (missing, None)


def test_csv_code_and_index_default_as_velt_host(tmp_path):
    stock = velt.read_csv(write(tmp_path, f"{H}\n2024-01-02,1,1,1,1,1\n", "000001.csv"))
    index = velt.read_csv(write(tmp_path, f"{H}\n2024-01-02,1,1,1,1,1\n", "600000.SH.csv"))
    given = velt.read_csv(write(tmp_path, f"{H}\n2024-01-02,1,1,1,1,1\n", "x.csv"), code="600519")
    assert [(b.code, b.index) for b in (stock, index, given)] == [
        ("000001", False), ("600000.SH", True), ("600519", False)]
    assert velt.read_csv(stock.source, index=True).index
    assert not velt.read_csv(index.source, index=False).index


def test_the_zone_is_the_one_at_reading(tmp_path, monkeypatch):
    # The same file read in one zone and then another gives each zone's noon.
    path = write(tmp_path, f"{H}\n2024-01-02,1,1,1,1,1\n")
    noons = []
    for name in ("Asia/Tokyo", "America/New_York", "Asia/Tokyo"):
        monkeypatch.setenv("TZ", name)
        time.tzset()
        noons.append(int(velt.read_csv(path).time[0]))
    monkeypatch.undo()
    time.tzset()
    assert noons == [1704164400, 1704214800, 1704164400]


# --- The same bars from a DataFrame and from numpy ---------------------------

def frame_of(path, **kwargs):
    return pd.read_csv(path, float_precision="round_trip", **kwargs)


def assert_same_bars(a, b):
    assert len(a) == len(b)
    assert same_bits(a.array.view(np.float32), b.array.view(np.float32))
    assert same_bits(a.ext, b.ext)


@pytest.mark.parametrize("zone_name", ["America/New_York", "Asia/Tokyo"])
@pytest.mark.parametrize("path", [MSFT, STOCK])
def test_dataframe_and_numpy_give_the_csv_bars(path, zone_name, monkeypatch):
    monkeypatch.setenv("TZ", zone_name)
    time.tzset()
    try:
        from_csv = velt.read_csv(path, code="600000")
        by_index = frame_of(path, parse_dates=["date"], index_col="date")
        by_text = frame_of(path)
        upper = by_text.rename(columns=str.upper)
        records = by_index.to_records()
        for other in (by_index, by_text, upper):
            assert_same_bars(velt.bars(other, code="600000"), from_csv)
        assert_same_bars(velt.bars(records, code="600000"), from_csv)
        assert_same_bars(velt.bars(from_csv.array, code="600000"), from_csv)
        # Outputs keep the DataFrame's index.
        assert velt.HH(by_index, field=2).index.equals(by_index.index)
    finally:
        monkeypatch.undo()
        time.tzset()


def test_dataframe_times(monkeypatch):
    monkeypatch.setenv("TZ", "America/New_York")
    time.tzset()
    try:
        # Clock times, across the change to summer time; an exact instant with a zone.
        stamps = pd.to_datetime(["2024-03-09 09:30", "2024-03-10 01:30", "2024-03-10 03:30",
                                 "2024-03-11 16:00"])
        df = pd.DataFrame({"open": 1.0, "high": 1.0, "low": 1.0, "close": 1.0, "volume": 1.0},
                          index=stamps)
        want = [int(time.mktime(s.timetuple())) for s in stamps]
        assert list(velt.bars(df).time) == want
        aware = df.tz_localize("Europe/Berlin")
        assert list(velt.bars(aware).time) == [int(s.timestamp()) for s in aware.index]
        # Days as local noon; a `time` column of epoch seconds; date plus time of day.
        days = df.set_index(pd.to_datetime(["2024-03-09", "2024-03-10", "2024-03-11", "2024-03-12"]))
        noon = [int(time.mktime((2024, 3, d, 12, 0, 0, 0, 0, -1))) for d in (9, 10, 11, 12)]
        assert list(velt.bars(days).time) == noon
        epoch = df.reset_index(drop=True).assign(time=noon)
        assert list(velt.bars(epoch).time) == noon
        split = df.reset_index(drop=True).assign(date=["2024-03-09", "2024-03-10", "2024-03-10",
                                                       "2024-03-11"],
                                                 time=["09:30", "01:30", "03:30", "16:00"])
        assert list(velt.bars(split).time) == want
    finally:
        monkeypatch.undo()
        time.tzset()


@pytest.mark.parametrize("frame, message", [
    (pd.DataFrame({"open": [1.0, 1.0, 1.0], "high": 1.0, "low": 1.0, "close": 1.0, "volume": 1.0},
                  index=pd.to_datetime(["2024-01-02", "2024-01-04", "2024-01-03"])),
     "row 2 .* is not later than row 1"),
])
def test_dataframe_refusals(frame, message):
    with pytest.raises(ValueError, match=message):
        velt.bars(frame)


def test_bars_from_a_large_frame_in_one_step():
    # 500,000 minute bars: no per-bar work but the days' offsets.
    n = 500_000
    index = pd.date_range("2020-01-02 09:30", periods=n, freq="min")
    df = pd.DataFrame({"open": np.arange(n, dtype=np.float64), "high": 1.0, "low": 1.0,
                       "close": 2.0, "volume": 3.0}, index=index)
    b = velt.bars(df, code="600000")
    assert len(b) == n and b.open[-1] == n - 1 and (np.diff(b.time) == 60).sum() >= n - 10
