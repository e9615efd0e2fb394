"""Writes a market of generated daily bars for the host's tests: COUNT
securities of BARS bars each (a random walk in cents from a fixed seed, so
the same files every time), some with gaps in their history, one index.

    python3 make_market.py FOLDER [COUNT] [BARS]
"""
import datetime
import os
import sys


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 120
    bars = int(sys.argv[3]) if len(sys.argv) > 3 else 400
    os.makedirs(folder, exist_ok=True)
    state = 12345

    def draw():
        nonlocal state
        state = (state * 1103515245 + 12345) % 2**31
        return state / 2**31

    days = []
    day = datetime.date(2015, 1, 5)
    while len(days) < bars:
        if day.weekday() < 5:
            days.append(day.isoformat())
        day += datetime.timedelta(days=1)
    for k in range(count):
        name = "sh-index" if k == count - 1 else "%06d" % (600000 + 7 * k if k % 3 else k + 1)
        start = int(draw() * bars / 4) if k % 5 == 0 else 0
        cents = 500 + int(draw() * 5000)
        lines = ["date,open,high,low,close,volume,amount"]
        for i in range(start, bars):
            open_ = cents
            cents = max(1, cents + int((draw() - 0.5) * cents / 20))
            high = max(open_, cents) + int(draw() * 30)
            low = max(1, min(open_, cents) - int(draw() * 30))
            volume = 1000 + int(draw() * 1000000)
            lines.append("%s,%.2f,%.2f,%.2f,%.2f,%d,%.2f" % (
                days[i], open_ / 100, high / 100, low / 100, cents / 100, volume,
                volume * cents / 100))
        with open(os.path.join(folder, name + ".csv"), "w", newline="\n") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
