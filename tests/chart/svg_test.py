#!/usr/bin/env python3
"""The SVG chart as a reader gets it: velt-host draws made-up markets and the
samples, and each case reads the picture back.

Environment: VELT_HOST (the program), VELT_EMULATOR (what runs it, if
anything), VELT_DRIVE (what makes a Linux path one the program can open:
"Z:" under Wine), VELT_OUT (a folder for the files), VELT_BARS (the made-up
markets of make_bars.py --fixtures), VELT_SAMPLES (the sample market),
VELT_BIG (1: also the 500,000-bar chart).
"""
import json
import math
import os
import re
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_bars  # noqa: E402

NS = "{http://www.w3.org/2000/svg}"
HOST = os.environ["VELT_HOST"]
EMULATOR = os.environ.get("VELT_EMULATOR", "")
DRIVE = os.environ.get("VELT_DRIVE", "")
OUT = os.environ["VELT_OUT"]
BARS = os.environ.get("VELT_BARS", OUT)
SAMPLES = os.environ["VELT_SAMPLES"]

DAILY_SCRIPT = "\n".join([
    "ma5 = MYMACLOSE(5)",
    "ma20 = MYMACLOSE(20)",
    "vol = MYMVAR(V, 5)",
    "last3 = HII(3)",
    "higher = HV(0)",
    "stored = HIC(60, 1)",
])


def host(*args, check=True):
    command = ([EMULATOR] if EMULATOR else []) + [HOST] + [str(a) for a in args]
    done = subprocess.run(command, capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError("velt-host %s: exit %d: %s" % (" ".join(map(str, args)), done.returncode,
                                                          done.stderr))
    return done


def path(name):
    return os.path.join(OUT, name)


def bars_file(name):
    """One of make_bars.py's fixtures in VELT_BARS, made if missing."""
    file = os.path.join(BARS, name)
    if not os.path.exists(file):
        _, count, minutes = next(f for f in make_bars.FIXTURES + [make_bars.BIG] if f[0] == name)
        make_bars.write(file, count, minutes=minutes)
    return file


def run_json(bars, script, *more):
    return json.loads(host("run", DRIVE + bars, "-e", script, "--json", *more).stdout)


def chart(bars, script, name, *more):
    out = path(name)
    if os.path.exists(out):
        os.remove(out)
    host("chart", DRIVE + bars, "-e", script, "-o", DRIVE + out, *more)
    return Picture(out)


def label_value(text):
    """The number a tick label stands for: 1250.5, 250K, 1.25M, 3.4e38."""
    scale = {"K": 1e3, "M": 1e6, "G": 1e9, "T": 1e12}
    text = text.replace(",", "")
    if text and text[-1] in scale:
        return float(text[:-1]) * scale[text[-1]]
    return float(text)


class Picture:
    def __init__(self, file):
        self.file = file
        self.size = os.path.getsize(file)
        self.root = ET.parse(file).getroot()
        self.width = float(self.root.get("width"))
        self.height = float(self.root.get("height"))
        self.candles = [r for r in self.root.iter(NS + "rect") if r.get("class") == "candle"]
        self.wicks = [w for w in self.root.iter(NS + "line") if w.get("class") == "wick"]
        self.panes = {g.get("data-name"): g for g in self.root.iter(NS + "g") if g.get("class") == "pane"}
        self.title = " ".join(t.text for t in self.root.iter(NS + "text") if t.get("class") == "title")

    def centres(self):
        return [float(r.get("x")) + float(r.get("width")) / 2 for r in self.candles]

    def ticks(self, pane):
        """The pane's tick labels on the left and on the right, top down."""
        texts = [t for t in self.panes[pane].iter(NS + "text") if t.get("class") == "tick"]
        left = [(float(t.get("y")), t.text) for t in texts if t.get("text-anchor") == "end"]
        right = [(float(t.get("y")), t.text) for t in texts if t.get("text-anchor") != "end"]
        return sorted(left), sorted(right)

    def price_y(self):
        """value -> y on the price pane, from two of its tick labels."""
        left, _ = self.ticks("price")
        (y1, a), (y2, b) = left[0], left[-1]
        a, b = label_value(a), label_value(b)
        return lambda v: y1 + (v - a) * (y2 - y1) / (b - a) - 4  # labels sit 4 below their line

    def markers(self):
        found = []
        for p in self.root.iter(NS + "path"):
            if p.get("class") != "marker":
                continue
            numbers = [float(v) for v in re.findall(r"-?[0-9.]+", p.get("d"))]
            x, apex, base = numbers[0], numbers[1], numbers[3]
            found.append((x, apex, base > apex, p.get("fill")))  # True: points up, under the low
        return found

    def check_texts_inside(self, test):
        """Every text inside the picture, by the widths the legend is laid out with."""
        for t in self.root.iter(NS + "text"):
            size = float(t.get("font-size", "11"))
            extent = len(t.text or "") * size * 0.58
            x, y = float(t.get("x")), float(t.get("y"))
            anchor = t.get("text-anchor", "start")
            start = x - extent if anchor == "end" else x - extent / 2 if anchor == "middle" else x
            test.assertTrue(start >= 0 and start + extent <= self.width and size <= y <= self.height,
                            "text %r runs out of the %gx%g picture at %s,%s" % (t.text, self.width, self.height, x, y))

    def check_ticks_apart(self, test):
        """No two tick labels on one side of the picture overlap, in a pane or across two."""
        texts = [t for t in self.root.iter(NS + "text") if t.get("class") == "tick"]
        for side in ("end", None):
            ys = sorted(float(t.get("y")) for t in texts if t.get("text-anchor") == side)
            for a, b in zip(ys, ys[1:]):
                test.assertGreaterEqual(b - a, 11, "tick labels at %s and %s overlap" % (a, b))

    def legend(self):
        return [t.text for t in self.root.iter(NS + "text") if t.get("class") == "legend"]

    def time_labels(self):
        labels = []
        for t in self.root.iter(NS + "text"):
            if t.get("class") != "time":
                continue
            dates = [s.text for s in t if s.get("class") == "date"]
            labels.append((float(t.get("x")), t.text, dates[0] if dates else None))
        return labels


class Fits(unittest.TestCase):
    """The bars fit the width: one candle per bar while they fit, else one
    per pixel column, every text and candle inside the picture."""

    def test_width(self):
        daily = bars_file("daily-2600.csv")
        cases = [  # bars, width, more arguments, candles expected (None: one per column)
            (8, None, ["--last", "8"], 8),
            (500, None, [], 500),
            (500, 900, ["--width", "900"], 500),
            (2600, None, ["--all"], None),
            (2600, 320, ["--all", "--width", "320"], None),
        ]
        for bars, width, more, expected in cases:
            with self.subTest(bars=bars, width=width):
                p = chart(daily, "ma = MYMACLOSE(5)", "fits-%d-%s.svg" % (bars, width), *more)
                self.assertEqual(p.width, width or 1400)
                frame = [r for r in p.panes["price"].iter(NS + "rect") if r.get("fill") == "none"][0]
                left, right = float(frame.get("x")), float(frame.get("x")) + float(frame.get("width"))
                columns = int(float(frame.get("width")))
                self.assertEqual(len(p.candles), expected if expected else columns)
                self.assertLess(len(p.candles), bars + 1)
                for r in p.candles:
                    x, w = float(r.get("x")), float(r.get("width"))
                    self.assertTrue(left <= x and x + w <= right + 0.1, "candle at %s outside %s..%s" % (x, left, right))
                p.check_texts_inside(self)
                self.assertIn("%d bars" % bars, p.title)
                self.assertEqual(expected is None, "per column" in p.title)

    def test_columns_keep_the_extremes(self):
        daily = bars_file("daily-2600.csv")
        rows = run_json(daily, "HA(98)")["rows"]
        p = chart(daily, "HA(98)", "columns.svg", "--all")
        y = p.price_y()
        tops = [min(float(w.get("y1")), float(w.get("y2"))) for w in p.wicks]
        bottoms = [max(float(w.get("y1")), float(w.get("y2"))) for w in p.wicks]
        self.assertAlmostEqual(min(tops), y(max(r["high"] for r in rows)), delta=0.2)
        self.assertAlmostEqual(max(bottoms), y(min(r["low"] for r in rows)), delta=0.2)
        # The first column opens at the first bar's open, the last closes at the last bar's close.
        first, last = p.candles[0], p.candles[-1]
        body = lambda r: (float(r.get("y")), float(r.get("y")) + float(r.get("height")))
        self.assertTrue(any(abs(e - y(rows[0]["open"])) < 0.2 for e in body(first)))
        self.assertTrue(any(abs(e - y(rows[-1]["close"])) < 0.2 for e in body(last)))


class Axes(unittest.TestCase):
    def test_labels_on_both_sides_all_different(self):
        # Values close together, far from zero: a volume of about 1.12M that
        # moves by a few hundred, prices of 10.001 to 10.004.
        narrow = path("narrow.csv")
        with open(narrow, "w") as f:
            f.write("date,open,high,low,close,volume\n")
            for k in range(40):
                price = 10.001 + (k % 4) * 0.001
                f.write("2024-%02d-%02d,%.3f,%.3f,%.3f,%.3f,%d\n" % (1 + k // 28, 1 + k % 28, price, price + 0.0005,
                                                                  price - 0.0005, price, 1120600 + 37 * (k % 11)))
        daily = bars_file("daily-2600.csv")
        cases = [
            (narrow, "vol = MYMVAR(V, 1)", ["price", "volume", "vol"]),
            (daily, "ma = MYMACLOSE(5)\n vol = MYMVAR(V, 20)", ["price", "volume", "vol"]),
            (os.path.join(SAMPLES, "msft-2000.csv"),
             "ma = MYMACLOSE(5)", ["price", "volume"]),
            # Whole outputs, a date as a number and a count: every digit, grouped.
            (os.path.join(SAMPLES, "msft-2000.csv"), "day = HDD(1)\n n = HM(1)", ["price", "volume", "day", "n"]),
        ]
        for bars, script, panes in cases:
            with self.subTest(bars=os.path.basename(bars)):
                p = chart(bars, script, "axes-%s-%d.svg" % (os.path.basename(bars), len(panes)), "--all")
                self.assertEqual(sorted(p.panes), sorted(panes))
                for pane in panes:
                    left, right = p.ticks(pane)
                    labels = [t for _, t in left]
                    self.assertGreaterEqual(len(labels), 2, pane)
                    self.assertEqual(len(set(labels)), len(labels), "%s repeats a label: %s" % (pane, labels))
                    self.assertEqual(left, right, pane)
                    if pane in ("day", "n"):
                        for label in labels:
                            self.assertRegex(label, r"^\d{1,3}(,\d{3})*$", pane)
                    # Each label names the value at its line: a straight scale.
                    values = [label_value(t) for _, t in left]
                    ys = [y for y, _ in left]
                    for k in range(1, len(values) - 1):
                        expect = ys[0] + (values[k] - values[0]) * (ys[-1] - ys[0]) / (values[-1] - values[0])
                        self.assertAlmostEqual(ys[k], expect, delta=0.3, msg="%s: %s" % (pane, labels))
                p.check_ticks_apart(self)

    def test_one_value_in_view(self):
        # A pane whose output holds one value: that value labelled in its own
        # digits at the pane's middle, and five of its last digits above and below.
        script = "ver = HVER(1)\n five = C * 0 + 5\n big = C * 0 + 1234567\n neg = C * 0 - 2.5\n tiny = C * 0 + 0.0000001"
        p = chart(os.path.join(SAMPLES, "msft-2000.csv"), script, "one-value.svg")
        want = {"ver": ["2.21", "2.16", "2.11"], "five": ["10", "5", "0"],
                "big": ["1,234,572", "1,234,567", "1,234,562"], "neg": ["-2.0", "-2.5", "-3.0"],
                "tiny": ["6e-7", "1e-7", "-4e-7"]}
        for name, labels in want.items():
            left, right = p.ticks(name)
            self.assertEqual([t for _, t in left], labels, name)
            self.assertEqual(left, right, name)
            line = [q for q in p.panes[name].iter(NS + "path") if q.get("class") == "line"][0]
            y = float(re.findall(r"-?[0-9.]+", line.get("d"))[1])
            self.assertAlmostEqual(y, left[1][0] - 4, delta=0.15, msg=name)  # labels sit 4 below their line
        p.check_ticks_apart(self)

    def test_time_labels_fall_on_round_times(self):
        # Intraday: a day's first bar with its date, else the round time
        # (five minutes or more) that the bar under the label passed.
        # Days: the bar opening a month, a quarter or a year, labelled by it.
        cases = [  # file, bars shown, time of day shown, more arguments
            (bars_file("minutes-600.csv"), 500, True, []),
            (bars_file("minutes-600.csv"), 600, True, ["--width", "600"]),
            (bars_file("daily-2600.csv"), 500, False, []),
            (os.path.join(SAMPLES, "market", "sh-index.csv"), None, False, []),
        ]
        for bars, shown, clock, more in cases:
            with self.subTest(bars=os.path.basename(bars), shown=shown, more=more):
                rows = run_json(bars, "HA(98)")["rows"]
                rows = rows[-shown:] if shown else rows
                p = chart(bars, "HA(98)", "time-%s-%s.svg" % (os.path.basename(bars), len(more)),
                          *(["--last", shown] if shown else ["--all"]), *more)
                centres = p.centres()
                per = len(rows) / len(centres)
                labels = p.time_labels()
                self.assertGreaterEqual(len(labels), 5)
                xs = [x for x, _, _ in labels]
                self.assertEqual(xs, sorted(xs))
                for (x1, t1, _), (x2, t2, _) in zip(labels, labels[1:]):
                    self.assertGreater(x2 - x1, 6.5 * max(len(t1), len(t2)) / 2, "%s and %s collide" % (t1, t2))
                shown_date = None
                for x, text, date in labels:
                    column = min(range(len(centres)), key=lambda k: abs(centres[k] - x))
                    bar = column * len(rows) // len(centres)  # a column's first bar
                    stamp = rows[bar]["date"]  # YYYY-MM-DD or YYYY-MM-DD HH:MM:SS
                    # The first bar of the column before.
                    before = rows[(column - 1) * len(rows) // len(centres)]["date"] if bar > 0 else ""
                    if not clock:
                        self.assertIsNone(date)
                        self.assertRegex(text, r"^\d{4}(-\d\d(-\d\d)?)?$")
                        self.assertTrue(stamp.startswith(text), "%s at %s" % (text, stamp))
                        self.assertTrue(bar == 0 or not before.startswith(text), "%s does not begin at %s" % (text, stamp))
                        continue
                    if date is not None:
                        shown_date = date
                    self.assertEqual(shown_date, stamp[:10], "a day began without its date")
                    if before[:10] != stamp[:10] or bar == 0:
                        self.assertEqual(text, stamp[11:16])
                        self.assertIsNotNone(date)
                    else:
                        minute = int(text[:2]) * 60 + int(text[3:])
                        self.assertEqual(minute % 5, 0, text)
                        self.assertTrue(before[11:16] < text <= stamp[11:16] or per > 1, "%s between %s and %s" % (text, before, stamp))
                if not clock and shown is None:
                    # Ten years of days: one label a year.
                    self.assertEqual([t for _, t, _ in labels], [str(y) for y in range(1997, 2007)])


class Markers(unittest.TestCase):
    def test_markers_at_their_bars(self):
        daily = bars_file("daily-2600.csv")
        script = "ma = MYMACLOSE(5)\n last3 = HII(3)\n higher = HV(0)"
        rows = run_json(daily, script)["rows"][-120:]
        p = chart(daily, script, "markers.svg", "--last", 120)
        centres = p.centres()
        marks = p.markers()
        expect = {"last3": [k for k, r in enumerate(rows) if r["last3"] == 1],
                  "higher": [k for k, r in enumerate(rows) if r["higher"] == 1]}
        self.assertEqual(len(expect["last3"]), 1)
        colours = {}
        for x, apex, under, colour in marks:
            bar = min(range(len(centres)), key=lambda k: abs(centres[k] - x))
            self.assertAlmostEqual(x, centres[bar], delta=0.15)
            wick = p.wicks[bar]
            top, bottom = sorted([float(wick.get("y1")), float(wick.get("y2"))])
            if under:
                self.assertTrue(bottom < apex < bottom + 30, "marker under bar %d at %s, low at %s" % (bar, apex, bottom))
            else:
                self.assertTrue(top - 30 < apex < top, "marker over bar %d at %s, high at %s" % (bar, apex, top))
            colours.setdefault((colour, under), []).append(bar)
        # One series under the lows, the other over the highs, each at exactly its bars.
        got = sorted(sorted(bars) for bars in colours.values())
        self.assertEqual(got, sorted([expect["last3"], expect["higher"]]))
        self.assertEqual(sorted(u for _, u in colours), [False, True])

    def test_a_signal_with_no_1_in_view_takes_no_pane(self):
        # Whether a 0/1 output is markers is judged from every bar it wrote:
        # never 1, or 1 only before the view, it is still markers (none
        # drawn) and leaves the price pane's room to the candles.
        daily = path("signals.csv")
        make_bars.write(daily, 300)
        plain = chart(daily, "ma = MYMACLOSE(5)", "signals-none.svg", "--last", 100)
        p = chart(daily, "ma = MYMACLOSE(5)\n flag = C > 100000\n early = total(1) < 10", "signals.svg",
                  "--last", 100)
        self.assertEqual(sorted(p.panes), ["price", "volume"])
        self.assertEqual(p.legend(), ["ma", "flag (markers below, none in view)",
                                      "early (markers above, none in view)"])
        self.assertEqual(p.markers(), [])
        self.assertEqual(p.ticks("price"), plain.ticks("price"))
        self.assertEqual([w.attrib for w in p.wicks], [w.attrib for w in plain.wicks])
        shown = chart(daily, "flag = C > 100000\n early = total(1) < 10", "signals-all.svg", "--all")
        self.assertEqual(shown.legend(), ["flag (markers below, none in view)", "early (markers above)"])
        self.assertEqual(len(shown.markers()), 9)


class Legend(unittest.TestCase):
    """What the legend says of each statement, and what is drawn for it."""

    def test_cases(self):
        eight = path("eight.csv")
        make_bars.write(eight, 8)
        wide = path("wide.csv")
        with open(wide, "w") as f:
            f.write("date,open,high,low,close,volume,amount\n"
                    "2024-01-02,600000,600000,600000,600000,1000000,123456789\n"
                    "2024-01-03,0.00001,0.5,0.00001,0.1,16777216,1e15\n"
                    "2024-01-04,1e-7,2,1e-7,1,3.4e38,1e20\n"
                    "2024-01-05,-0,1.5,-2.5e-6,1,0,0\n")
        many = ["ma = MYMACLOSE(3)", "ma4 = MYMACLOSE(4)", "MYMVAR(ma, 2)", "MYMAVAR(ma4, 2)", "HMAVAR(C, 4)",
                "HA(98)", "a = HIC(3, 5)", "HH(1)", "HL(1)", "HHH(1, 2)", "HLL(1, 2)", "ma20 = MYMACLOSE(20)"]
        cases = [  # name, bars, script, more arguments, texts the legend holds, dots (None: any)
            ("dots", eight, "ma = MYMACLOSE(3)\n a = HIC(3, 50)\n b = HIC(5, 70)", [],
             ["ma", "a (pane below)", "b (pane below)"], 2),
            ("out_of_view", eight, "ma = MYMACLOSE(3)\n a = HIC(2, 5)", ["--last", "5"],
             ["ma", "a (nothing in view)"], 0),
            ("wraps", eight, "\n".join(many), ["--last", "5", "--width", "600"], ["ma20 (nothing written)"], None),
            ("large_numbers", wide, "MYMVAR(V, 1)\n MYMVAR(AMOUNT, 1)", [], ["MYMVAR(V, 1) (pane below)"], 0),
            # Closes from 7.80 to 33.78: a change from bar to bar lies within half
            # their span of them, yet is no price.
            ("price_change", os.path.join(SAMPLES, "market", "000004.csv"),
             "chg = C - back(C, 1)\n band = MYMACLOSE(20) * 0.8", ["--all"],
             ["chg (pane below, last per column)", "band (last per column)"], None),
        ]
        for name, bars, script, more, texts, dots in cases:
            with self.subTest(name):
                p = chart(bars, script, "legend-%s.svg" % name, *more)
                legend = p.legend()
                for text in texts:
                    self.assertIn(text, legend)
                if dots is not None:
                    self.assertEqual(len(list(p.root.iter(NS + "circle"))), dots)
                p.check_texts_inside(self)
                if name == "wraps":
                    self.assertGreater(len({t.get("y") for t in p.root.iter(NS + "text") if t.get("class") == "legend"}), 1)


class Ahead(unittest.TestCase):
    """A statement that looks ahead: its horizon in the legend, its last bars shaded in its pane."""

    def test_shaded_from_the_first_bar_that_can_change(self):
        sample = os.path.join(SAMPLES, "market", "600519.csv")
        script = "ma = MYMACLOSE(5)\n top = HHH(2, 20)\n fwd = HB(0, 10)\n late = MYMVAR(HB(5, 4), 3)"
        p = chart(sample, script, "ahead.svg", "--last", "160")
        self.assertEqual(p.legend()[:3], ["ma", "top (looks ahead 19 bars)", "fwd (looks ahead 9 bars)"])
        self.assertIn("late (pane below) (looks ahead 3 bars)", p.legend())
        centres = p.centres()
        step = centres[1] - centres[0]

        def check(pane, bars):
            xs = sorted(float(r.get("x")) for r in p.panes[pane].iter(NS + "rect") if r.get("class") == "ahead")
            self.assertEqual(len(xs), len(bars), pane)
            for x, k in zip(xs, bars):  # from the left edge of the k-th last candle's column
                self.assertAlmostEqual(x, centres[-k] - step / 2, delta=0.15)
        check("price", [19, 9])
        check("late", [3])
        check("volume", [])


class Look(unittest.TestCase):
    """Colours, the logarithmic scale, and pane names clear of the data."""

    def test_colours(self):
        daily = bars_file("daily-2600.csv")
        cases = [  # arguments, rising colour, falling colour
            ([], "#26a269", "#c01c28"),
            (["--red-up"], "#c01c28", "#26a269"),
            (["--up-colour", "blue", "--down-colour", "#f80"], "#0000ff", "#ff8800"),
        ]
        rows = run_json(daily, "HA(98)")["rows"][-60:]
        for more, up, down in cases:
            with self.subTest(more=more):
                p = chart(daily, "HA(98)", "colours-%d.svg" % len(more), "--last", 60, *more)
                strokes = [re.search(r'stroke="([^"]+)"', ET.tostring(c).decode()).group(1) for c in p.candles]
                want = [up if r["close"] >= r["open"] else down for r in rows]
                self.assertEqual(strokes, want)

    def test_log_scale(self):
        bars = os.path.join(SAMPLES, "market", "sh-index.csv")
        p = chart(bars, "ma = MYMACLOSE(20)", "log.svg", "--all", "--log")
        left, _ = p.ticks("price")
        values = [label_value(t) for _, t in left]
        ys = [y for y, _ in left]
        # Equal ratios, equal distances: y is straight in the logarithm.
        for k in range(1, len(values) - 1):
            expect = ys[0] + (math.log(values[k]) - math.log(values[0])) * (ys[-1] - ys[0]) / (
                math.log(values[-1]) - math.log(values[0]))
            self.assertAlmostEqual(ys[k], expect, delta=0.3, msg=str(values))
        self.assertGreater(abs((ys[1] - ys[0]) - (ys[-1] - ys[-2])), 3, "a straight scale")
        # Prices at or below zero: a straight scale, with a note.
        wide = path("zero.csv")
        with open(wide, "w") as f:
            f.write("date,open,high,low,close,volume\n2024-01-02,1,2,0,1,5\n2024-01-03,1,3,1,2,5\n")
        out = path("zero.svg")
        done = host("chart", DRIVE + wide, "-e", "HA(98)", "--log", "-o", DRIVE + out)
        self.assertIn("note: --log", done.stderr)
        self.assertTrue(os.path.exists(out))

    def test_zone_needs_times_of_day(self):
        out = path("zone.html")
        done = host("chart", DRIVE + bars_file("daily-2600.csv"), "-e", "HA(98)", "--tz", "UTC", "-o", DRIVE + out,
                    check=False)
        self.assertEqual(done.returncode, 2)
        self.assertRegex(done.stderr, r"--tz UTC: .*daily-2600.csv has days without a time of day")
        self.assertFalse(os.path.exists(out))

    def test_no_volume_pane_without_volume(self):
        bare = path("no-volume.csv")
        with open(bare, "w") as f:
            f.write("date,open,high,low,close\n")
            for k in range(30):
                f.write("2024-01-%02d,%.2f,%.2f,%.2f,%.2f\n" % (1 + k, 10 + k % 3, 11 + k % 3, 9 + k % 3, 10.5 + k % 3))
        with_volume = chart(bars_file("daily-2600.csv"), "ma = MYMACLOSE(5)\n n = HM(1)", "volume.svg", "--last", 30)
        p = chart(bare, "ma = MYMACLOSE(5)\n n = HM(1)", "no-volume.svg")
        self.assertEqual(sorted(with_volume.panes), ["n", "price", "volume"])
        self.assertEqual(sorted(p.panes), ["n", "price"])
        self.assertEqual(with_volume.height - p.height, 120)  # the volume pane and its gap
        p.check_texts_inside(self)

    def test_pane_names_above_their_panes(self):
        daily = bars_file("daily-2600.csv")
        p = chart(daily, "ma = MYMACLOSE(5)\n vol = MYMVAR(V, 20)", "names.svg", "--all")
        for name in ["volume", "vol"]:
            frame = [r for r in p.panes[name].iter(NS + "rect") if r.get("fill") == "none"][0]
            title = [t for t in p.panes[name].iter(NS + "text") if t.get("class") == "pane-title"][0]
            self.assertLess(float(title.get("y")), float(frame.get("y")), name)
            self.assertTrue(title.text.startswith(name))


class Title(unittest.TestCase):
    def test_bar_count(self):
        daily = bars_file("daily-2600.csv")
        for last, words in [(1, ", 1 bar"), (2, ", 2 bars")]:
            with self.subTest(last=last):
                p = chart(daily, "HA(98)", "title-%d.svg" % last, "--last", last)
                self.assertTrue(p.title.endswith(words), p.title)

    def test_standard_output(self):
        daily = bars_file("daily-2600.csv")
        done = host("chart", DRIVE + daily, "-e", "HA(98)", "--last", 20, "-o", "-")
        root = ET.fromstring(done.stdout.encode())
        self.assertEqual(len([r for r in root.iter(NS + "rect") if r.get("class") == "candle"]), 20)


class Refused(unittest.TestCase):
    def test_bad_arguments(self):
        daily = bars_file("daily-2600.csv")
        cases = [  # arguments after the bars and script, message
            (["--last", "0", "-o", "x.svg"], r"--last 0: the bars to show must be 1 or more"),
            (["--last", "-5", "-o", "x.svg"], r"--last -5: the bars to show must be 1 or more"),
            (["-o", "x.png"], r"x\.png: a chart is written as \.svg \(a picture\) or \.html \(an interactive page\), not as \.png"),
            (["-o", "chart"], r"chart: a chart is written as .*not a file without an extension"),
            (["-o", "x.svg", "--width", "100"], r"--width 100: the SVG's width must be 320 to 100000 pixels"),
            (["-o", "x.html", "--width", "900"], r"--width 900: the width is the SVG's"),
            (["-o", "x.svg", "--last", "5", "--all"], r"excludes"),
            (["-o", "x.svg", "--up-colour", "nope"], r"--up-colour nope: a colour is #rgb, #rrggbb or a name"),
            (["-o", "x.svg", "--red-up", "--down-colour", "red"], r"--red-up: it sets both colours"),
            (["-o", "x.svg", "--up-colour", "red", "--down-colour", "#f00"], r"rising and falling bars need different colours"),
            (["-o", "x.svg", "--tz", "UTC"], r"--tz UTC: the page shows times in any zone"),
            (["-o", "x.html", "--tz", "a;b"], r"--tz a;b: a zone is named as in the time-zone database"),
        ]
        for more, message in cases:
            with self.subTest(args=more):
                target = os.path.join(OUT, more[more.index("-o") + 1])
                if os.path.exists(target):
                    os.remove(target)
                more = [DRIVE + target if a == more[more.index("-o") + 1] else a for a in more]
                done = host("chart", DRIVE + daily, "-e", "HA(98)", *more, check=False)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                self.assertRegex(done.stderr, message)
                self.assertFalse(os.path.exists(target))


@unittest.skipUnless(os.environ.get("VELT_BIG") == "1", "the 500,000-bar chart runs in the native build")
class Large(unittest.TestCase):
    def test_half_a_million_bars(self):
        bars = bars_file("minutes-500000.csv")
        p = chart(bars, "ma = MYMACLOSE(240)\n vol = MYMVAR(V, 240)\n mark = HII(1000)", "large.svg", "--all")
        self.assertLess(p.size, 2 * 1024 * 1024)
        frame = [r for r in p.panes["price"].iter(NS + "rect") if r.get("fill") == "none"][0]
        self.assertEqual(len(p.candles), int(float(frame.get("width"))))
        self.assertIn("500000 bars", p.title)
        self.assertEqual(len(p.markers()), 1)
        # ma over the candles, vol in its pane: each a line through every column.
        lines = [q for q in p.root.iter(NS + "path") if q.get("class") == "line"]
        self.assertEqual(len(lines), 2)
        for line in lines:
            self.assertEqual(line.get("d").count("L"), len(p.candles) - 1)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    unittest.main(verbosity=2)
