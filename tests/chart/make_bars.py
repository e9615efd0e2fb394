#!/usr/bin/env python3
"""Writes a made-up market's bars as CSV: a random walk of prices with two
decimals and volume in lots of 100, the same file for the same arguments.

    make_bars.py OUT BARS [--minutes] [--seed N]
    make_bars.py --fixtures DIR [--big]      the files the chart tests read

Daily bars (a `date` column) fall on the weekdays from 2015-01-05. With
--minutes they are minute bars of a session 09:30-11:30 and 13:00-15:00 at
UTC+8 on those days, in a `time` column (seconds since 1970 UTC).
"""
import argparse
import datetime
import os
import random

SESSION = [m for m in range(9 * 60 + 30, 15 * 60) if m < 11 * 60 + 30 or m >= 13 * 60]


def write(out, bars, minutes=False, seed=1):
    rng = random.Random(seed)
    noise = rng.random
    day = datetime.date(2015, 1, 5)
    zone = datetime.timezone(datetime.timedelta(hours=8))
    drift = 0.003 if minutes else 0.03
    close = 20.0
    rows = []
    while len(rows) < bars:
        if day.weekday() < 5:
            midnight = int(datetime.datetime(day.year, day.month, day.day, tzinfo=zone).timestamp())
            for minute in SESSION if minutes else [None]:
                if len(rows) == bars:
                    break
                open_ = round(close * (1 + drift * (noise() - 0.5) / 2), 2)
                close = max(0.5, round(open_ * (1 + drift * (noise() - 0.5)), 2))
                high = max(open_, close) + round(close * drift * noise() / 3, 2)
                low = min(open_, close) - round(close * drift * noise() / 3, 2)
                when = day.isoformat() if minute is None else str(midnight + minute * 60)
                rows.append("%s,%.2f,%.2f,%.2f,%.2f,%d" % (when, open_, high, low, close,
                                                          100 * int(10 + 4990 * noise())))
        day += datetime.timedelta(days=1)
    with open(out, "w", newline="\n") as f:
        f.write(("time" if minutes else "date") + ",open,high,low,close,volume\n")
        f.write("\n".join(rows) + "\n")


# The files the chart tests read: name, bars, minute bars.
FIXTURES = [("daily-2600.csv", 2600, False), ("minutes-600.csv", 600, True)]
BIG = ("minutes-500000.csv", 500000, True)

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("out", help="the file, or with --fixtures the folder")
    parser.add_argument("bars", type=int, nargs="?", default=0)
    parser.add_argument("--minutes", action="store_true")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--fixtures", action="store_true", help="the tests' files")
    parser.add_argument("--big", action="store_true", help="with --fixtures: also 500,000 minute bars")
    args = parser.parse_args()
    if args.fixtures:
        os.makedirs(args.out, exist_ok=True)
        for name, bars, minutes in FIXTURES + ([BIG] if args.big else []):
            write(os.path.join(args.out, name), bars, minutes)
    else:
        write(args.out, args.bars, args.minutes, args.seed)
