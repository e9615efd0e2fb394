"""How far a script's statements look ahead, as velt-host audit tells it:
the catalogue's horizon (how many later bars can still change a value, from
the entries a statement calls and the statements it reads) beside the one
measured by running the script on prefixes of the bars.

A value at bar i of the prefix of L bars that differs, bit for bit, from
what the whole file gives there was changed by a later bar, so at least
L - i later bars were needed to fix it: the measured horizon is the largest
such L - i. The prefixes are every one of the last `dense` bars and
`spread` more spaced evenly over the bars before, the first bar alone
included; the same ones velt-host takes, so the figures are the same.

Statements that keep state between calls (the price stores, the hold bank,
HBH's last code, the hand-off, HRAND's generator) or read the clock (HD,
HT), and every statement that reads one, are named and not called: a
loaded library cannot be put back to its state at load, so they could not
start each prefix afresh.
"""

import math

import numpy as np

from . import _bars, _library, _script

DENSE, SPREAD = 300, 100
STATELESS_USES = ("None", "Clock")
STATE_WORDS = {"Random": "the random generator", "PriceStores": "the price stores",
               "HoldBank": "the hold bank", "LastCode": "the last code", "Handoff": "the hand-off"}
TO_LAST = None  # a reach to the last bar, where a reach is otherwise a number of bars


class LooksAheadError(ValueError):
    """A causal screen's script has a statement that looks ahead."""


def _integer_value(f):
    """A number's integer value as the library takes it: truncated toward
    zero to 64 bits and cut to the low 32; NaN and the infinities 0."""
    f = float(np.float32(f))
    if math.isnan(f) or math.isinf(f) or abs(f) >= 2.0 ** 63:
        return 0
    v = int(f) & 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def _reach(entry, param):
    """The reach of a call's own values (bars, or TO_LAST)."""
    kind = entry["horizon"]
    if kind in ("none", "result_to_last"):
        return 0
    if kind in ("last_bar", "first_bar"):
        return 1
    if kind == "param_minus_one":
        return TO_LAST if param is None else max(_integer_value(param) - 1, 0)
    if kind == "param_then_stores":
        return TO_LAST if param is None else max(_integer_value(param), 0)
    if kind == "to_last_above_10":
        return 0 if param is not None and _integer_value(param) <= 10 else TO_LAST
    return TO_LAST


def _plus(a, b):
    return TO_LAST if a is TO_LAST or b is TO_LAST else a + b


def _reach_text(r):
    if r is TO_LAST:
        return "to the last bar"
    return "none" if r == 0 else f"{r} bar" + ("" if r == 1 else "s")


def _reason(entry, param, own):
    name, kind = entry["name"], entry["horizon"]
    if param is not None and kind == "param_minus_one":
        return f"{name}: N - 1 = {_reach_text(own)}"
    if param is not None and kind == "param_then_stores":
        return f"{name}: N = {_reach_text(own)}, then the stored prices"
    return name + ": " + {"result_to_last": "none, but its result depends on every later bar",
                          "first_bar": "1 bar, at the first bar",
                          "last_bar": "1 bar, at the last bar"}.get(kind, _reach_text(own))


def predict(statements):
    """The catalogue's word on each statement: a dict with reach (bars, or
    None for the last bar), result_moves, reasons, state and clock."""
    out = []
    for s in statements:
        e = s.entry
        if e is None:
            # An expression reads the statements it names up to its bar only:
            # its values are final when theirs are, its first one moves with theirs.
            p = {"reach": 0, "result_moves": False, "reasons": [], "state": [], "clock": []}
            for value in s.uses:
                src = out[value]
                reach = TO_LAST if src["result_moves"] else src["reach"]
                p["reach"] = TO_LAST if TO_LAST in (p["reach"], reach) else max(p["reach"], reach)
                p["result_moves"] = p["result_moves"] or src["result_moves"]
                for key in ("reasons", "state", "clock"):
                    p[key] += [x for x in src[key] if x not in p[key]]
            out.append(p)
            continue
        param = None
        k = e["horizon_param"]
        if k and k <= len(s.arguments) and s.arguments[k - 1][0] == "number":
            param = s.arguments[k - 1][1]
        own = _reach(e, param)
        p = {"reach": own, "result_moves": e["horizon"] == "result_to_last", "reasons": [],
             "state": [], "clock": []}
        for kind, value in s.arguments:
            if kind != "earlier":
                continue
            src = out[value]
            p["reach"] = TO_LAST if src["result_moves"] else _plus(own, src["reach"])
            for key in ("reasons", "state", "clock"):
                p[key] += [x for x in src[key] if x not in p[key]]
        if own is TO_LAST or own > 0 or p["result_moves"]:
            reason = _reason(e, param, own)
            if reason not in p["reasons"]:
                p["reasons"].append(reason)
        own_state = [f"{e['name']} ({STATE_WORDS[e['uses']]})"] if e["uses"] not in STATELESS_USES else []
        own_clock = [f"{e['name']} (the clock)"] if e["uses"] == "Clock" else []
        p["state"] += [x for x in own_state if x not in p["state"]]
        p["clock"] += [x for x in own_clock if x not in p["clock"]]
        out.append(p)
    return out


def looks_ahead(prediction):
    r = prediction["reach"]
    return r is TO_LAST or r > 0


def prefix_lengths(bars, dense=DENSE, spread=SPREAD):
    """Every prefix length of the last `dense` bars and `spread` spaced
    evenly over the ones before (1 included), ascending; not the whole."""
    if bars < 2:
        return []
    whole = bars - 1
    dense_from = whole - dense + 1 if whole > dense else 1
    rest = dense_from - 1
    lengths = []
    if rest > 0 and spread > 0:
        n = min(spread, rest)
        for k in range(n):
            at = 1 if n == 1 else 1 + (k * (rest - 1) + (n - 1) // 2) // (n - 1)
            if not lengths or lengths[-1] != at:
                lengths.append(at)
    lengths += range(dense_from, whole + 1)
    return lengths


def _prefix(b, n):
    return _bars.Bars(b.array[:n], b.ext[:n], code=b.code, index=b.index,
                      series_type=b.series_type, source=b.source, clock_times=b.clock_times)


def _measure(statements, b, lengths, lib):
    """(horizon, bar, prefix) per statement, or None where nothing changed."""
    def raws(bars):
        return [r.raw.view(np.uint32) for r in _script.run(statements, bars, library=lib).values()]
    whole = raws(b)
    seen = [None] * len(statements)
    for n in lengths:
        if n <= 0 or n >= len(b):
            continue
        for k, part in enumerate(raws(_prefix(b, n))):
            differ = np.flatnonzero(part != whole[k][:n])
            if len(differ) == 0:
                continue
            i = int(differ[0])
            if seen[k] is None or n - i > seen[k][0]:
                seen[k] = (n - i, i, n)
    return seen


def _verdict(p, measured, seen):
    if looks_ahead(p) or (measured and seen is not None):
        return "looks_ahead"
    if p["state"]:
        return "keeps_state"
    if p["clock"]:
        return "reads_the_clock"
    return "causal"


def audit(script, bars, *, dense=DENSE, spread=SPREAD, library=None):
    """Which statements of a script look ahead, and how far: a DataFrame
    with one row per statement (indexed by its label), as velt-host audit
    --csv gives it: call, verdict (causal, looks_ahead, keeps_state,
    reads_the_clock), catalogue (the horizon in words), catalogue_bars
    (missing for a reach to the last bar), catalogue_to_last, measured
    (whether it ran), measured_bars, bar, date and prefix (where the largest
    change was seen), not_measured (why not). The frame's attrs hold the
    prefixes run and whether any statement looks ahead."""
    import pandas as pd
    statements = _script.script_of(script)
    b = _bars.bars(bars)
    lib = library if library is not None else _library.current()
    predicted = predict(statements)
    measured = [not p["state"] and not p["clock"] for p in predicted]
    # A statement that reads a stateful one is stateful itself, so those
    # measured read only one another: renumber their references.
    kept = [k for k in range(len(statements)) if measured[k]]
    position = {k: j for j, k in enumerate(kept)}
    chosen = statements.select(kept)
    lengths = prefix_lengths(len(b), dense, spread)
    seen_of = _measure(chosen, b, lengths, lib) if chosen else []
    dates = b.dates()
    rows = []
    for k, (s, p) in enumerate(zip(statements, predicted)):
        seen = seen_of[position[k]] if measured[k] else None
        text = _reach_text(p["reach"])
        if p["reasons"]:
            text += " (" + "; ".join(p["reasons"]) + ")"
        why = None
        if not measured[k]:
            why = ("keeps state: " if p["state"] else "reads the clock: ") + ", ".join(
                p["state"] + p["clock"])
        rows.append({
            "statement": s.label, "call": s.call, "verdict": _verdict(p, measured[k], seen),
            "catalogue": text,
            "catalogue_bars": None if p["reach"] is TO_LAST else p["reach"],
            "catalogue_to_last": p["reach"] is TO_LAST,
            "measured": measured[k],
            "measured_bars": (seen[0] if seen else 0) if measured[k] else None,
            "bar": seen[1] if seen else None,
            "date": str(dates[seen[1]]) if seen else None,
            "prefix": seen[2] if seen else None,
            "not_measured": why})
    frame = pd.DataFrame(rows).set_index("statement")
    for column in ("catalogue_bars", "measured_bars", "bar", "prefix"):
        frame[column] = frame[column].astype("Int64")
    frame.attrs["prefixes"] = lengths
    frame.attrs["looks_ahead"] = bool((frame["verdict"] == "looks_ahead").any())
    return frame


def refuse_looking_ahead(statements):
    """Raises LooksAheadError naming every statement that looks ahead, with
    its horizon, as velt-host screen --causal does."""
    ahead = []
    for s, p in zip(statements, predict(statements)):
        if looks_ahead(p):
            text = _reach_text(p["reach"])
            if p["reasons"]:
                text += " (" + "; ".join(p["reasons"]) + ")"
            ahead.append((s.name + " = " + s.call if s.name else s.label) + ": " + text)
    if ahead:
        raise LooksAheadError("causal=True: the script looks ahead: " + "; ".join(ahead)
                              + " (velt.audit measures it; as_of= screens as of a day instead)")
