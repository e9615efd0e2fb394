"""velt's functions called from pandas data against pandas' own operations
on the same data, in the same run.

    PYTHONPATH=build/native/python/package VELT_LIBRARY=build/native/bin/libvelt.so \
        python3 python/bench/calls_from_pandas.py [--bars 1000000] [--repeat 15]

Each pair is measured in turns, --repeat times each (after one untimed
call of each), and the table gives each one's best and median time and its
ratio to the baseline of its pair, best against best: a ratio of 1 or less
means velt takes no longer than pandas.

- A 20-bar average of the close of a DataFrame with a DatetimeIndex:
  velt.MYMACLOSE(df, n=20) against df["close"].rolling(20).mean(), and the
  same call on bars converted once (velt.bars(df)).
- Date-and-time texts ("2015-01-02 09:30:00") made into the bars' times:
  velt.bars() of a DataFrame with that column and a close, against
  pandas.to_datetime(column, format="%Y-%m-%d %H:%M:%S").
- A bar file of those bars (date and time of day, prices, volume) read:
  velt.read_csv(path) (velt-host's reader) and velt.read_csv(path).labels
  (with the bars' dates, as a call's Series is indexed), against
  pandas.read_csv(path) of the same file with its dates parsed.
"""

import argparse
import os
import statistics
import tempfile
import time

import numpy as np
import pandas as pd

import velt


def frame(bars, seed=1):
    rng = np.random.default_rng(seed)
    close = 100 + np.cumsum(rng.standard_normal(bars))
    index = pd.date_range("2015-01-02 09:30", periods=bars, freq="min", name="date")
    return pd.DataFrame({"open": close + 0.1, "high": close + 1, "low": close - 1, "close": close,
                         "volume": rng.integers(100, 10_000, bars).astype(np.float64)},
                        index=index)


def measure(cases, repeat):
    """{label: [seconds, ...]} of cases [(label, callable)], in turns."""
    times = {label: [] for label, _ in cases}
    for _, f in cases:
        f()
    for _ in range(repeat):
        for label, f in cases:
            start = time.perf_counter()
            f()
            times[label].append(time.perf_counter() - start)
    return times


def table(title, times, baseline):
    best = {label: min(t) for label, t in times.items()}
    print(f"\n{title}\n")
    print("| call | best ms | median ms | ratio to baseline |")
    print("|---|---:|---:|---:|")
    for label, t in times.items():
        print(f"| {label} | {best[label] * 1e3:.2f} | {statistics.median(t) * 1e3:.2f} | "
              f"{best[label] / best[baseline]:.2f} |")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--bars", type=int, default=1_000_000)
    p.add_argument("--repeat", type=int, default=15)
    a = p.parse_args()

    df = frame(a.bars)
    bars = velt.bars(df)
    want = df["close"].astype(np.float32).astype(np.float64).rolling(20).mean()
    got = velt.MYMACLOSE(df, n=20)
    assert got.index.equals(df.index) and np.allclose(got, want, equal_nan=True, rtol=1e-6)
    rolling = 'df["close"].rolling(20).mean()'
    table(f"A 20-bar average of the close, {a.bars:,} bars with a DatetimeIndex",
          measure([(rolling, lambda: df["close"].rolling(20).mean()),
                   ("velt.MYMACLOSE(df, n=20)", lambda: velt.MYMACLOSE(df, n=20)),
                   ("velt.MYMACLOSE(bars, n=20), bars converted once",
                    lambda: velt.MYMACLOSE(bars, n=20))], a.repeat), rolling)

    form = "%Y-%m-%d %H:%M:%S"
    texts = pd.DataFrame({"date": df.index.strftime(form), "close": df["close"].to_numpy()})
    to_datetime = f'pd.to_datetime(column, format="{form}")'
    assert (velt.bars(texts).time == velt.bars(df).time).all()
    table(f"Date-and-time texts to times, {a.bars:,} rows",
          measure([(to_datetime, lambda: pd.to_datetime(texts["date"], format=form)),
                   ("velt.bars(frame with the text column)", lambda: velt.bars(texts))],
                  a.repeat), to_datetime)

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "600000.csv")
        prices = ["open", "high", "low", "close"]
        written = df.assign(**{f: df[f] - df["low"].min() + 1 for f in prices}).round(2)
        written["time"] = df.index.strftime("%H:%M")
        written.index = written.index.strftime("%Y-%m-%d")
        written[["time", "open", "high", "low", "close", "volume"]].to_csv(path)
        assert len(velt.read_csv(path)) == a.bars
        read_csv = 'pd.read_csv(path, parse_dates=[["date", "time"]])'
        table(f"A bar file of {a.bars:,} bars ({os.path.getsize(path) / 1e6:.0f} MB) read",
              measure([(read_csv, lambda: pd.read_csv(path, parse_dates=[["date", "time"]])),
                       ("velt.read_csv(path)", lambda: velt.read_csv(path)),
                       ("velt.read_csv(path).labels", lambda: velt.read_csv(path).labels)],
                      a.repeat), read_csv)


if __name__ == "__main__":
    main()
