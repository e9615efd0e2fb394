#!/usr/bin/env python3
"""Checks a chart: well-formed SVG, one candle per bar, lines and dates drawn,
every text inside the picture.

    check_svg.py FILE CANDLES [dots=N] [text=SUBSTRING]...
dots=N: N isolated values drawn as dots; text=S: some text holds S.
"""
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.w3.org/2000/svg}"
path, candles = sys.argv[1], int(sys.argv[2])
wanted = [a.split("=", 1) for a in sys.argv[3:]]
root = ET.parse(path).getroot()
problems = []
if root.tag != NS + "svg":
    problems.append("the root is %s, not svg" % root.tag)
found = [r for r in root.iter(NS + "rect") if r.get("class") == "candle"]
if len(found) != candles:
    problems.append("%d candles, expected %d" % (len(found), candles))
lines = [p for p in root.iter(NS + "path") if p.get("fill") == "none" and p.get("d")]
if not lines:
    problems.append("no output line drawn")
texts = root.findall(".//" + NS + "text")
strings = [t.text or "" for t in texts]
if not any(len(t) == 10 and t[4] == "-" and t[7] == "-" for t in strings):
    problems.append("no date on the axis")
width, height = float(root.get("width")), float(root.get("height"))
for r in found:
    x, y = float(r.get("x")), float(r.get("y"))
    if not (0 <= x <= width and 0 <= y <= height):
        problems.append("a candle lies outside the picture at %s,%s" % (x, y))
        break
# A text's extent, from the widths the chart lays its legend out with.
for t in texts:
    size = float(t.get("font-size", "11"))
    extent = len(t.text or "") * size * 0.58
    x, y = float(t.get("x")), float(t.get("y"))
    anchor = t.get("text-anchor", "start")
    left = x - extent if anchor == "end" else x - extent / 2 if anchor == "middle" else x
    if left < 0 or left + extent > width or y - size < 0 or y > height:
        problems.append("text %r runs outside the %gx%g picture at %s,%s" % (t.text, width, height, x, y))
for key, value in wanted:
    if key == "dots":
        dots = len(list(root.iter(NS + "circle")))
        if dots != int(value):
            problems.append("%d dots, expected %s" % (dots, value))
    elif key == "text":
        if not any(value in s for s in strings):
            problems.append("no text holds %r: %r" % (value, strings))
    else:
        problems.append("unknown check %s" % key)
if problems:
    sys.exit("; ".join(problems))
