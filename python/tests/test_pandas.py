"""The functions as pandas users call them: what they give back, how series
arguments meet the bars, which data a call needs, and the same bits from
every kind of input."""

import warnings

import numpy as np
import pandas as pd
import pytest

import velt
from velt import _reads
from conftest import MSFT, STOCK, same_bits


@pytest.fixture(scope="module")
def df():
    """The sample's bars as pandas reads them: a DatetimeIndex, float64 columns."""
    return pd.read_csv(MSFT, index_col="date", parse_dates=True, float_precision="round_trip")


@pytest.fixture(scope="module")
def bars():
    return velt.read_csv(MSFT)


def bits(values):
    """float64 output as the float32 bits it came from (any NaN the same)."""
    v = np.asarray(values, dtype=np.float64).astype(np.float32)
    return np.where(np.isnan(v), np.float32(np.nan), v).view(np.uint32)


# --- pandas habits -------------------------------------------------------------

def _assign(df):
    out = df.copy()
    out["ma"] = velt.MYMACLOSE(df, n=5)
    return out["ma"]


def _dropna_after_rolling(df):
    # A float64 Series whose first 19 values are NaN: valid from bar 19.
    return velt.MYMVAR(df, df["close"].rolling(20).mean(), n=3).dropna()


def _reordered_argument(df):
    shuffled = df["close"].sample(frac=1.0, random_state=7)
    return velt.MYMVAR(df, shuffled, n=3)


def _newest_first_frame(df):
    return velt.MYMACLOSE(df.iloc[::-1], n=5)


HABITS = [
    # (habit, what it gives, what it must equal)
    ("assign a column", _assign, lambda df, r: r),
    ("df.assign", lambda df: df.assign(ma=velt.MYMACLOSE(df, n=5))["ma"], lambda df, r: r),
    ("pd.Series of it", lambda df: pd.Series(velt.MYMACLOSE(df, n=5)), lambda df, r: r),
    ("arithmetic", lambda df: velt.MYMACLOSE(df, n=5) - df["close"],
     lambda df, r: r - df["close"]),
    ("np.where", lambda df: pd.Series(np.where(velt.MYMACLOSE(df, n=5) > 60, 1.0, 0.0),
                                      index=df.index),
     lambda df, r: pd.Series(np.where(r > 60, 1.0, 0.0), index=df.index)),
    ("to_numpy", lambda df: pd.Series(velt.MYMACLOSE(df, n=5).to_numpy(), index=df.index),
     lambda df, r: r),
    ("dropna after a rolling mean", _dropna_after_rolling,
     lambda df, r: velt.MYMVAR(df, df["close"].rolling(20).mean().fillna(0).to_numpy(), n=3,
                               start=19).iloc[21:]),
    ("a Series argument in another order", _reordered_argument,
     lambda df, r: velt.MYMVAR(df, df["close"], n=3)),
    ("a frame newest first", _newest_first_frame, lambda df, r: r.iloc[::-1]),
    ("a Series of closes", lambda df: velt.MYMACLOSE(df["close"], n=5), lambda df, r: r),
    ("a frame with the close alone", lambda df: velt.MYMACLOSE(df[["close"]], n=5),
     lambda df, r: r),
    ("capitalised columns", lambda df: velt.MYMACLOSE(df.rename(columns=str.title), n=5),
     lambda df, r: r),
    ("the accessor", lambda df: df.velt.MYMACLOSE(5), lambda df, r: r),
    ("the accessor of a Series", lambda df: df["close"].velt.MYMACLOSE(n=5), lambda df, r: r),
    ("a script's frame", lambda df: velt.run("ma = MYMACLOSE(5)", df).frame()["ma"],
     lambda df, r: r),
]


@pytest.mark.parametrize("habit, got, want", HABITS, ids=[h[0] for h in HABITS])
def test_pandas_habits(df, habit, got, want):
    r = velt.MYMACLOSE(df, n=5)
    assert r.dtype == np.float64 and r.index.equals(df.index) and r.name == "MYMACLOSE(n=5)"
    assert int(r.isna().sum()) == 4  # bars 0 to 3 were not written
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a frame newest first comes back in its own order
        g = got(df)
    w = want(df, r)
    assert g.dtype == np.float64
    assert g.index.equals(w.index), habit
    assert np.array_equal(g.to_numpy(), w.to_numpy(), equal_nan=True), habit


def test_bars_of_a_frame_newest_first_are_in_time_order_with_a_note(df):
    with pytest.warns(velt.BarWarning, match="DataFrame: the rows are newest first"):
        b = velt.bars(df.iloc[::-1])
    assert (np.diff(b.time) > 0).all() and b.labels.equals(df.index)


def test_the_full_result_keeps_what_was_written(df):
    close = df["close"].to_numpy(np.float32).copy()
    close[10] = np.nan
    r = velt.MYMVAR(df, close, n=3, full=True)
    assert isinstance(r, velt.Result) and r.values.dtype == np.float32
    assert list(np.flatnonzero(~r.written)) == [0, 1]          # untouched
    assert np.isnan(r.values[10:13]).all() and r.written[10:13].all()  # written NaN
    s = velt.MYMVAR(df, close, n=3)
    assert np.array_equal(s.isna(), ~r.written | np.isnan(r.values))
    assert pd.Series(r).dtype == np.float32 and np.array_equal(np.asarray(r), r.values,
                                                                  equal_nan=True)
    refused = velt.MYMACLOSE(df, n=0, check=False)
    assert refused.isna().all() and refused.index.equals(df.index)
    assert velt.MYMACLOSE(df, n=0, check=False, full=True).refused


# --- series arguments ----------------------------------------------------------

def _head_missing(kind, close, k=6):
    """The closes with the first k elements missing, as `kind`."""
    values = close.to_numpy(np.float64).copy()
    values[:k] = np.nan
    if kind == "float64 Series":
        return pd.Series(values, index=close.index)
    if kind == "float32 Series":
        return pd.Series(values.astype(np.float32), index=close.index)
    if kind == "nullable Float32":
        return pd.Series(values, index=close.index).astype("Float32")
    if kind == "nullable Float64":
        return pd.Series(values, index=close.index).astype("Float64")
    if kind == "float32 array":
        return values.astype(np.float32)
    if kind == "list with None":
        return [None if np.isnan(v) else float(v) for v in values]
    raise AssertionError(kind)


@pytest.mark.parametrize("kind", ["float64 Series", "float32 Series", "nullable Float32",
                                  "nullable Float64", "float32 array", "list with None"])
def test_a_series_is_valid_from_its_first_number_whatever_its_type(df, kind):
    r = velt.MYMVAR(df, _head_missing(kind, df["close"]), n=3, full=True)
    assert r.result == 6 + 2
    want = velt.MYMVAR(df, df["close"], n=3, start=6, full=True)
    assert same_bits(r.raw, want.raw)


@pytest.mark.parametrize("argument, message", [
    (lambda df: df["close"].iloc[1:], r"no label Timestamp\('2000-09-27 00:00:00'\) of the bars"),
    (lambda df: df["close"].reset_index(drop=True), r"no label Timestamp\('2000-09-27"),
    (lambda df: pd.concat([df["close"], df["close"].iloc[:1]]), "repeated labels"),
    (lambda df: df["close"].to_numpy()[1:], r"has shape \(248,\) for 249 bars"),
    (lambda df: df[["close"]], "one column, not a DataFrame"),
])
def test_a_series_whose_labels_are_not_the_bars_is_refused(df, argument, message):
    with pytest.raises(ValueError, match=message):
        velt.MYMVAR(df, argument(df), n=3)


def test_a_series_with_more_labels_than_the_bars_takes_theirs(df):
    recent = df.iloc[100:]
    want = velt.MYMVAR(recent, recent["close"], n=3)
    assert want.equals(velt.MYMVAR(recent, df["close"], n=3))
    # Bars from a file are labelled by their dates.
    assert np.array_equal(velt.MYMVAR(MSFT, df["close"].iloc[::-1], n=3),
                          velt.MYMVAR(df, df["close"], n=3), equal_nan=True)


def test_the_output_of_one_call_is_the_series_of_the_next(df):
    ma = velt.MYMACLOSE(df, n=5)
    smooth = velt.MYMVAR(df, ma, n=3, full=True)
    assert smooth.result == 6 and smooth.call == "MYMVAR(MYMACLOSE(n=5), n=3)"
    same = velt.MYMVAR(df, velt.MYMACLOSE(df, n=5, full=True), n=3, full=True)
    assert same_bits(smooth.raw, same.raw)


# --- what a call needs ---------------------------------------------------------

@pytest.mark.parametrize("data, call, message", [
    (lambda df: df.drop(columns="high"), lambda d: velt.HHH(d, field=2),
     r"HHH\(field=2, n=20\) reads the high, and the DataFrame has no column 'high'"),
    (lambda df: df["close"], lambda d: velt.HH(d, field=3),
     r"HH\(field=3\) reads the low, and a Series gives the closes only"),
    (lambda df: df.reset_index(drop=True), lambda d: velt.HDD(d, t=1000101),
     r"HDD\(t=1000101\) reads each bar's date, and the DataFrame has no times"),
    (lambda df: df["close"].reset_index(drop=True), lambda d: velt.HB(d, field=15),
     r"reads each bar's date, and the Series has no DatetimeIndex"),
    (lambda df: velt.bars(df[["close"]]), lambda d: velt.HZX(d),
     r"HZX\(p=0\) reads the open, and the bars have no open \(they have 'close'\)"),
    # A script reads no zeros where its data has no field either.
    (lambda df: df[["close"]], lambda d: velt.run("ma = MYMACLOSE(5); HHH(2, 5)", d),
     r"HHH\(field=2, n=5\) reads the high, and the bars have no high"),
])
def test_a_call_that_reads_a_field_the_data_lacks_is_refused_naming_it(df, data, call, message):
    with pytest.raises(velt.MissingField, match=message):
        call(data(df))


def test_data_without_times_serves_the_entries_that_read_no_date(df):
    plain = df.reset_index(drop=True)[["close"]]
    got = velt.HH(plain, field=0)
    assert got.index.equals(plain.index)
    assert np.array_equal(got.to_numpy(), velt.HH(df, field=0).to_numpy())
    assert np.array_equal(velt.HM(plain.iloc[:0], n=1).to_numpy(), [])


def test_the_field_number_is_field_and_code_is_the_securitys(df):
    with pytest.raises(TypeError, match="unexpected keyword argument 'code'"):
        velt.HHH(df, code="600519")
    stock = velt.bars(df, code="600519")
    assert velt.HZQDM(stock).iloc[-1] == 600519 and velt.HZQDM(df).iloc[-1] == 0
    for e in velt.catalogue():
        assert not {"code", "code_a", "code_b"} & set(e["argument_names"]), e["name"]


def _all_field_bars(index):
    """Bars whose every field, extended words included, holds its own values."""
    b = velt.read_csv(STOCK)
    rng = np.random.default_rng(5)
    array = b.array.copy()
    for f in ("open", "high", "low", "close", "volume", "amount"):
        array[f] = rng.uniform(1, 50, len(b)).astype(np.float32)
    ext = rng.uniform(1, 50, b.ext.shape).astype(np.float32)
    return velt.Bars(array, ext, code="sh-index" if index else "600000", labels=b.labels)


def _perturbed(b, field):
    array, ext = b.array.copy(), b.ext.copy()
    rng = np.random.default_rng(hash(field) % 2**32)
    if field == "time":
        array["time"] += 86400 * 400
    elif field.startswith("ext"):
        ext[:, int(field[3:])] = rng.uniform(1, 50, len(b)).astype(np.float32)
    else:
        array[field] = rng.uniform(1, 50, len(b)).astype(np.float32)
    return velt.Bars(array, ext, code=b.code, labels=b._labels)


def _parameter_cases(entry):
    """Argument tuples for an entry: its defaults, and every field number of
    its field parameters, from -1 to one above the top."""
    fill = {"n": 5, "t": 1000301, "slot": 3, "value": 12.5, "store": 4, "y": 1}
    base = []
    for name, default in zip(entry["argument_names"], _defaults(entry)):
        base.append(None if name == "series" else (default if default is not None else fill[name]))
    cases = [tuple(base)]
    for k, name in enumerate(entry["argument_names"]):
        if name.startswith("field"):
            for code in range(-1, 17):
                cases.append(tuple(code if j == k else v for j, v in enumerate(base)))
    if entry["name"] == "HOK":
        cases += [(code, 0) for code in range(-1, 12)]
    return cases


def _defaults(entry):
    out = []
    for part in entry["arguments"].split(","):
        _, _, default = part.strip().partition("=")
        out.append(float(default) if default else None)
    return out


ENTRIES = velt.catalogue()


@pytest.mark.parametrize("entry", ENTRIES, ids=[e["name"] for e in ENTRIES])
def test_an_entry_reads_no_field_beyond_those_it_needs(entry):
    # Each field the call is said not to read is changed: the output and the
    # result stay the same bits. (A call that read it would see zeros where
    # the data has no such field.)
    for index in (False, True):
        b = _all_field_bars(index)
        for args in _parameter_cases(entry):
            args = tuple(b.close if v is None else v for v in args)
            numbers = [0.0 if isinstance(v, np.ndarray) else float(v) for v in args]
            needs = _reads.needs(entry["name"], numbers, b.index)

            def run(bars):
                lib = velt.Library(fresh=True) if entry["keeps_state"] else None
                return getattr(velt, entry["name"])(bars, *args, full=True, check=False,
                                                    library=lib)
            def seen(r):  # the clock moves between two calls: what it wrote, not the time
                return (r.result, r.written.tobytes() if entry["uses"] == "Clock" else
                        r.raw.tobytes())
            want = seen(run(b))
            for field in sorted(_reads.EVERYTHING - needs):
                assert seen(run(_perturbed(b, field))) == want, \
                    f"{entry['name']}{args[:3]} reads {field}"


# --- the same bits from every kind of input ------------------------------------

def _inputs():
    by_index = pd.read_csv(MSFT, index_col="date", parse_dates=True, float_precision="round_trip")
    text = pd.read_csv(MSFT, float_precision="round_trip")
    return {
        "csv path": MSFT,
        "velt.read_csv": velt.read_csv(MSFT),
        "DatetimeIndex": by_index,
        "text date column": text,
        "datetime64 date column": text.assign(date=pd.to_datetime(text["date"])),
        "capitalised columns": by_index.rename(columns=str.upper),
        "float32 columns": by_index.astype(np.float32),
        "integer volume": by_index.assign(volume=by_index["volume"].astype(np.int64)),
        "structured array": by_index.to_records(),
        "newest first": by_index.iloc[::-1],
    }


CALLS = [("MYMACLOSE", dict(n=5)), ("HHH", dict(field=2, n=10)), ("HB", dict(field=15, n=3)),
         ("HHHV", dict(field=1, mode=2)), ("HDD", dict(t=1001001))]


@pytest.mark.parametrize("name, kwargs", CALLS, ids=[c[0] for c in CALLS])
def test_every_input_kind_gives_the_same_bits(name, kwargs):
    want = getattr(velt, name)(velt.read_csv(MSFT), **kwargs, full=True)
    for kind, data in _inputs().items():
        got = getattr(velt, name)(data, **kwargs)
        values = got.to_numpy() if hasattr(got, "to_numpy") else got
        if kind == "newest first":
            values = values[::-1]
        assert np.array_equal(bits(values), bits(want.raw)), kind
    if name == "MYMACLOSE":
        close = pd.read_csv(MSFT, float_precision="round_trip")["close"]
        for kind, data in {"Series": close, "float32 Series": close.astype(np.float32),
                           "numpy": close.to_numpy(), "nullable": close.astype("Float64")}.items():
            assert np.array_equal(bits(getattr(velt, name)(data, **kwargs)), bits(want.raw)), kind


@pytest.mark.parametrize("form", ["%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M", "%Y/%m/%d %H:%M:%S",
                                  "%Y.%m.%d", "%Y%m%d", "%Y-%m-%d %H:%M:%S "])
def test_date_texts_of_every_form_give_the_times_of_the_stamps(form):
    stamps = pd.date_range("2021-03-26 09:30", periods=3000, freq="47min")
    if "%H" not in form:
        stamps = stamps.normalize().unique()
    frame = pd.DataFrame({"date": stamps.strftime(form), "close": 1.0})
    assert np.array_equal(velt.bars(frame).time, velt.bars(frame.set_index(stamps)).time)


@pytest.mark.parametrize("texts, message", [
    (["2021-01-04 09:30:00", "2021-02-30 09:30:00"], "row 1: bad date '2021-02-30 09:30:00': no such day"),
    (["2021-01-04 09:30:00", "2021-01-04 24:00:00"], "row 1: bad time of day"),
    (["2021-01-04", "2021-01-05", "2021-01-05"], "row 2 .* is not later than row 1"),
])
def test_a_bad_date_text_is_refused_naming_its_row(texts, message):
    with pytest.raises(ValueError, match=message):
        velt.bars(pd.DataFrame({"date": texts, "close": 1.0}))


# --- what the docstrings and the catalogue say ---------------------------------

def test_each_entry_says_whether_and_how_far_it_looks_at_later_bars():
    for e in velt.catalogue():
        first = getattr(velt, e["name"]).__doc__.split("\n")[0]
        assert first.lower().startswith(e["gives"][:15].lower()), e["name"]
        assert ("looks at no later bar" in first) == (not e["looks_ahead"]), e["name"]
        if e["looks_ahead"]:
            assert "looks ahead: " + e["looks"] in first, e["name"]
    ahead = {e["name"] for e in velt.catalogue() if e["looks_ahead"]}
    assert {"HH", "HHH", "HB", "HBB", "HV"} <= ahead and not {"MYMACLOSE", "HXD", "MYMVAR"} & ahead


def test_the_accessor_and_the_library_have_every_entry_with_its_parameters(df):
    import inspect
    lib = velt.library()
    for e in velt.catalogue():
        want = list(inspect.signature(getattr(velt, e["name"])).parameters)[1:]
        for method in (getattr(df.velt, e["name"]), getattr(df["close"].velt, e["name"]),
                       getattr(lib, e["name"])):
            assert list(inspect.signature(method).parameters) == want, e["name"]
