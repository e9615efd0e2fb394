"""Writes one bar file of about MEGABYTES of one-second bars (date, time,
prices in cents, volume), oldest first, for timing the host's reader:

    python3 make_big_bars.py FILE [MEGABYTES]
"""
import datetime
import sys


def main():
    path = sys.argv[1]
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    size, n, price = 0, 0, 100.0
    day = datetime.date(2020, 1, 2)
    with open(path, "w", newline="\n") as out:
        out.write("date,time,open,high,low,close,volume\n")
        while size < megabytes * 1000000:
            if day.weekday() < 5:
                lines = []
                for second in range(9 * 3600 + 1800, 16 * 3600):
                    price += ((n * 7919) % 13 - 6) * 0.01
                    if price < 10:
                        price = 100.0
                    lines.append(f"{day.isoformat()},{second // 3600:02d}:{second // 60 % 60:02d}:"
                                 f"{second % 60:02d},{price:.2f},{price + 0.05:.2f},"
                                 f"{price - 0.05:.2f},{price + 0.01:.2f},{1000 + n % 977}\n")
                    n += 1
                text = "".join(lines)
                out.write(text)
                size += len(text)
            day += datetime.timedelta(days=1)


if __name__ == "__main__":
    main()
