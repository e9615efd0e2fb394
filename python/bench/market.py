"""A generated market of daily bar files, as velt-host and velt read them:
a random walk in cents per security, business days from 2000-01-03.

    python3 market.py FOLDER [--securities 2000] [--bars 2500] [--seed 1]
"""

import argparse
import os

import numpy as np


def codes(securities, indices=0):
    """Codes of stocks (six digits, and a few shorter ones so that code order
    is not name order) and then of indices."""
    stocks = [str(7 + k) if k < 3 else f"{600000 + 17 * k:06d}" for k in range(securities - indices)]
    return stocks + [f"ix{k:02d}" for k in range(indices)]


def bar_text(rng, bars):
    """One security's file: a header and `bars` days of prices."""
    days = np.busday_offset(np.datetime64("2000-01-03"), np.arange(bars), roll="forward")
    start = int(rng.integers(500, 20000))
    close = np.maximum(start + np.cumsum(rng.integers(-40, 41, bars)), 100)
    open_ = np.maximum(close + rng.integers(-30, 31, bars), 50)
    high = np.maximum(open_, close) + rng.integers(0, 25, bars)
    low = np.maximum(np.minimum(open_, close) - rng.integers(0, 25, bars), 1)
    volume = rng.integers(1000, 5_000_000, bars)
    lines = ["date,open,high,low,close,volume"]
    for d, o, h, lo, c, v in zip(days.astype(str), open_, high, low, close, volume):
        lines.append(f"{d},{o // 100}.{o % 100:02d},{h // 100}.{h % 100:02d},"
                     f"{lo // 100}.{lo % 100:02d},{c // 100}.{c % 100:02d},{v}")
    return "\n".join(lines) + "\n"


def write_market(folder, securities, bars, *, indices=0, seed=1):
    """Writes securities files CODE.csv of `bars` bars each into folder and
    gives their paths in code order (shorter codes of digits first)."""
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(seed)
    paths = []
    for code in codes(securities, indices):
        path = os.path.join(folder, code + ".csv")
        with open(path, "w") as f:
            f.write(bar_text(rng, bars))
        paths.append(path)
    return paths


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("folder")
    p.add_argument("--securities", type=int, default=2000)
    p.add_argument("--bars", type=int, default=2500)
    p.add_argument("--indices", type=int, default=0)
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    write_market(a.folder, a.securities, a.bars, indices=a.indices, seed=a.seed)


if __name__ == "__main__":
    main()
