#!/usr/bin/env python3
"""Checks a chart: well-formed SVG, one candle per bar, lines and dates drawn."""
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.w3.org/2000/svg}"
path, candles = sys.argv[1], int(sys.argv[2])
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
texts = [t.text or "" for t in root.iter(NS + "text")]
if not any(len(t) == 10 and t[4] == "-" and t[7] == "-" for t in texts):
    problems.append("no date on the axis")
width, height = float(root.get("width")), float(root.get("height"))
for r in found:
    x, y = float(r.get("x")), float(r.get("y"))
    if not (0 <= x <= width and 0 <= y <= height):
        problems.append("a candle lies outside the picture at %s,%s" % (x, y))
        break
if problems:
    sys.exit("; ".join(problems))
