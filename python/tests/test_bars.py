"""Bars from CSV files, DataFrames and numpy arrays: the same bars as
velt-host reads, whatever the input."""

import os
import time
import warnings

import numpy as np
import pandas as pd
import pytest

import velt
from conftest import MARKET, MSFT, STOCK, host_column, host_json, run_host, same_bits

H = "date,open,high,low,close,volume"
# The picker's codes for the extended words it reads: ext0 1 2 6 7 8.
EXT_CODES = {5: 0, 6: 1, 7: 2, 8: 6, 9: 7, 10: 8}
PROBE = "; ".join(f"x{k} = HMP1A({k}, 0)" for k in EXT_CODES)

# (id, file bytes, read_csv options, the same as velt-host options)
READABLE = [
    ("plain", f"{H}\n2024-01-02,1,2,0.5,1.5,100\n2024-01-03,1.5,2.5,1,2,200\n", {}, []),
    ("compact_dates_any_order_crlf_blank_lines",
     "Volume,CLOSE,skip,low,High,open,Date\r\n\r\n100,1.5,x,0.5,2,1,20240102\r\n  \r\n"
     "200,2,y,1,2.5,1.5,20240103\r\n", {}, []),
    ("epoch_seconds", "time,open,high,low,close,volume\n1704196800,1,2,0.5,1.5,100\n"
     "+1704283200,1,2,0.5,1.5,100\n", {}, []),
    ("amount_and_ext_words",
     f"{H},amount,ext0,ext1,ext2,ext6,ext7,ext8,ext11\n"
     "2024-01-02,1,2,0.5,1.5,100,150.25,1,2,3,7,8,9,12\n", {}, []),
    ("byte_order_mark", b"\xef\xbb\xbf" + f"{H}\n2024-01-02,1,2,0.5,1.5,100\n".encode(), {}, []),
    ("numbers_to_the_nearest_float",
     f"{H}\n2024-01-02,0.1,16777217,1e-40,-0,+5\n2024-01-03,3.4028234e38,1.00000005960464477539,"
     " 7 ,.5,5.\n", {}, []),
    ("quoted_fields", f'date,name,open,high,low,close,volume\n2024-01-02,"Apple, Inc.",1,2,0.5,1.5,'
     '"1,187,300"\n2024-01-03,"say ""hi""",1,2,0.5,1.5,"68,226,700"\n', {}, []),
    ("semicolons_decimal_comma", "date;open;high;low;close;volume\n2024-01-02;1,5;2,25;0,5;1,75;100\n",
     {}, []),
    ("tabs", "date\topen\thigh\tlow\tclose\tvolume\n2024-01-02\t1\t2\t0.5\t1.5\t100\n", {}, []),
    ("utf16_with_bom", ("\ufeff" + f"{H}\r\n2024-01-02,1,2,0.5,1.5,100\r\n").encode("utf-16-le"),
     {}, []),
    ("cr_line_ends", f"{H}\r2024-01-02,1,2,0.5,1.5,100\r2024-01-03,1,2,0.5,1.5,100\r", {}, []),
    ("slashes_and_dots", f"{H}\n2015/03/02,1,2,0.5,1.5,100\n2015.03.03,1,2,0.5,1.5,100\n", {}, []),
    ("date_and_clock_text", f"{H}\n2015-03-02 09:31,1,2,0.5,1.5,100\n2015-03-02T09:32:30,1,2,0.5,1.5,100\n",
     {}, []),
    ("date_and_time_of_day_columns", "date,time,open,high,low,close,volume\n"
     "2015-03-02,09:31,1,2,0.5,1.5,100\n2015-03-02,09:32:30,1,2,0.5,1.5,100\n", {}, []),
    ("newest_first", f"{H}\n2024-01-04,3,3,3,3,300\n2024-01-03,2,2,2,2,200\n2024-01-02,1,1,1,1,100\n",
     {}, []),
    ("day_first_with_order", f"{H}\n3/2/2015,1,2,0.5,1.5,100\n4/2/2015,1,2,0.5,1.5,100\n",
     {"date_order": "dmy"}, ["--date-order", "dmy"]),
]


def epoch(*clock):
    return int(time.mktime(clock + (0, 0, -1)))


# What the new forms must give, written in forms velt-host reads today.
SAME_AS = {
    "quoted_fields": lambda: f"{H}\n2024-01-02,1,2,0.5,1.5,1187300\n2024-01-03,1,2,0.5,1.5,68226700\n",
    "semicolons_decimal_comma": lambda: f"{H}\n2024-01-02,1.5,2.25,0.5,1.75,100\n",
    "tabs": lambda: f"{H}\n2024-01-02,1,2,0.5,1.5,100\n",
    "utf16_with_bom": lambda: f"{H}\n2024-01-02,1,2,0.5,1.5,100\n",
    "cr_line_ends": lambda: f"{H}\n2024-01-02,1,2,0.5,1.5,100\n2024-01-03,1,2,0.5,1.5,100\n",
    "slashes_and_dots": lambda: f"{H}\n2015-03-02,1,2,0.5,1.5,100\n2015-03-03,1,2,0.5,1.5,100\n",
    "date_and_clock_text": lambda: "time,open,high,low,close,volume\n"
    f"{epoch(2015, 3, 2, 9, 31, 0)},1,2,0.5,1.5,100\n{epoch(2015, 3, 2, 9, 32, 30)},1,2,0.5,1.5,100\n",
    "date_and_time_of_day_columns": lambda: "time,open,high,low,close,volume\n"
    f"{epoch(2015, 3, 2, 9, 31, 0)},1,2,0.5,1.5,100\n{epoch(2015, 3, 2, 9, 32, 30)},1,2,0.5,1.5,100\n",
    "newest_first": lambda: f"{H}\n2024-01-02,1,1,1,1,100\n2024-01-03,2,2,2,2,200\n2024-01-04,3,3,3,3,300\n",
    "day_first_with_order": lambda: f"{H}\n2015-02-03,1,2,0.5,1.5,100\n2015-02-04,1,2,0.5,1.5,100\n",
}


def write(tmp_path, content, name="600123.csv"):
    path = tmp_path / name
    path.write_bytes(content if isinstance(content, bytes) else content.encode())
    return str(path)


@pytest.fixture(params=["UTC", "America/New_York", "Asia/Shanghai"])
def zone(request, monkeypatch):
    monkeypatch.setenv("TZ", request.param)
    time.tzset()
    yield request.param
    monkeypatch.undo()
    time.tzset()


def assert_reads_as_velt_host(path, options, host_path, host_options, zone):
    want = host_json("run", host_path, "-e", PROBE, *host_options, env={"TZ": zone})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", velt.BarWarning)
        bars = velt.read_csv(path, **options)
    rows = want["rows"]
    assert list(bars.time) == [r["time"] for r in rows]
    for field in velt._bars.PRICE_FIELDS:
        values, _ = host_column(r[field] for r in rows)
        assert same_bits(bars.array[field], values), field
    for code, word in EXT_CODES.items():
        values, _ = host_column(r[f"x{code}"] for r in rows)
        assert same_bits(bars.ext[:, word], values), f"ext{word}"
    assert (bars.code, bars.index) == (want["security"]["code"], want["security"]["index"])


@pytest.mark.parametrize("case", READABLE, ids=[c[0] for c in READABLE])
def test_csv_reads_the_bars_velt_host_reads(case, tmp_path, zone):
    name, content, options, host_options = case
    path = write(tmp_path, content)
    assert_reads_as_velt_host(path, options, path, host_options, zone)


@pytest.mark.parametrize("name", sorted(SAME_AS))
def test_csv_forms_give_the_bars_of_their_plain_equivalent(name, tmp_path, zone):
    _, content, options, _ = next(c for c in READABLE if c[0] == name)
    path = write(tmp_path, content)
    plain = write(tmp_path, SAME_AS[name](), "plain.csv")
    assert_reads_as_velt_host(path, options, plain, ["--code", "600123"], zone)


def test_newest_first_is_read_in_time_order_with_a_warning(tmp_path):
    path = write(tmp_path, f"{H}\n2024-01-04,3,3,3,3,300\n2024-01-03,2,2,2,2,200\n")
    with pytest.warns(velt.BarWarning, match="newest first"):
        bars = velt.read_csv(path)
    assert list(bars.close) == [2, 3]
    assert list(bars.labels.astype(str)) == ["2024-01-03", "2024-01-04"]


def test_doubtful_bars_warn_once_per_file_at_the_first(tmp_path):
    path = write(tmp_path, f"{H}\n2024-01-02,1,1,1,1,100\n2024-01-03,1,1,2,-1,-5\n2024-01-04,1,0.5,1,1,1\n")
    with pytest.warns(velt.BarWarning) as caught:
        velt.read_csv(path)
    assert [str(w.message).split("/")[-1] for w in caught] == [
        "600123.csv:3: high below low, a negative close, a negative volume, probably a wrong bar "
        "(1 more such bar in the file)"]


# (id, file bytes, read_csv options, what the message says)
REFUSED = [
    ("out_of_order", f"{H}\n2024-01-02,1,1,1,1,1\n2024-01-04,1,1,1,1,1\n2024-01-03,1,1,1,1,1\n", {},
     r"line 4 \(2024-01-03\) is not later than line 3 \(2024-01-04\)"),
    ("repeated_day", f"{H}\n2024-01-02,1,1,1,1,1\n2024-01-02,1,1,1,1,1\n", {}, "not later than"),
    ("ragged", f"{H}\n2024-01-02,1,1,1,1\n", {}, ":2: ragged row: 5 fields where the header has 6"),
    ("bad_number", f"{H}\n2024-01-02,1,1,1,x1,1\n", {}, ':2: bad number "x1" in column "close"'),
    ("nan_price", f"{H}\n2024-01-02,1,1,1,nan,1\n", {}, 'bad number "nan"'),
    ("empty_value", f"{H}\n2024-01-02,1,1,,1,1\n", {}, 'empty value in column "low"'),
    ("float_overflow", f"{H}\n2024-01-02,1,1,3.5e38,1,1\n", {}, "out of the range of a float"),
    ("float_underflow", f"{H}\n2024-01-02,1,1,1e-50,1,1\n", {}, "out of the range of a float"),
    ("missing_column", "date,open,high,low,volume\n2024-01-02,1,1,1,1\n", {}, 'missing column "close"'),
    ("no_date", "day,open,high,low,close,volume\n2024-01-02,1,1,1,1,1\n", {}, 'missing column "date"'),
    ("twice", "date,open,Open,high,low,close,volume\n2024-01-02,1,1,1,1,1,1\n", {}, "appears twice"),
    ("empty", "\n \n", {}, "the file is empty"),
    ("header_only", f"{H}\n", {}, "no bars after the header row"),
    ("no_such_day", f"{H}\n2023-02-29,1,1,1,1,1\n", {}, '2023-02-29'),
    ("ambiguous_day", f"{H}\n3/2/2015,1,1,1,1,1\n", {}, "date_order='dmy' or date_order='mdy'"),
    ("latin1", f"{H}\n2024-01-02,1,1,1,1,1\n".encode() + b"\xe9\n", {}, "not UTF-8: byte 0xE9"),
    ("utf16_without_mark", f"{H}\n2024-01-02,1,1,1,1,1\n".encode("utf-16-le"), {},
     "NUL character .UTF-16 without a byte-order mark"),
    ("utf32", b"\xff\xfe\x00\x00" + f"{H}\n".encode("utf-32-le"), {}, "UTF-32"),
    ("code_too_large", f"{H}\n2024-01-02,1,1,1,1,1\n", {"code": "12345678901"},
     "does not fit the record's 32-bit number"),
]


@pytest.mark.parametrize("case", REFUSED, ids=[c[0] for c in REFUSED])
def test_csv_refuses_what_velt_host_refuses(case, tmp_path):
    _, content, options, message = case
    path = write(tmp_path, content)
    with pytest.raises(velt.BarFileError, match=message):
        velt.read_csv(path, **options)
    host_args = ["--code", options["code"]] if "code" in options else []
    # velt-host leaves a bar with a missing value out unless told to refuse it.
    host_args += ["--missing", "refuse"]
    p = run_host("run", path, "-e", "HA(98)", *host_args, check=False)
    assert p.returncode == 2, p.stdout[:200]


def test_csv_code_and_index_default_as_velt_host(tmp_path):
    stock = velt.read_csv(write(tmp_path, f"{H}\n2024-01-02,1,1,1,1,1\n", "000001.csv"))
    index = velt.read_csv(write(tmp_path, f"{H}\n2024-01-02,1,1,1,1,1\n", "600000.SH.csv"))
    given = velt.read_csv(write(tmp_path, f"{H}\n2024-01-02,1,1,1,1,1\n", "x.csv"), code="600519")
    assert [(b.code, b.index) for b in (stock, index, given)] == [
        ("000001", False), ("600000.SH", True), ("600519", False)]
    assert velt.read_csv(stock.source, index=True).index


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
