"""Which fields of the bars a call reads, from the entry and its numbers, so
that data needs only those: a close-only average takes a Series of closes,
and a DataFrame that lacks a field the call reads is refused naming it.

    needs("HHH", (2, 20))     -> {"high"}            field 2 is the high
    needs("HB", (15, 1))      -> {"time"}            field 15 is the bar's date
    needs("HZX", (0,), True)  -> {"open", "high", "low", "close"}   an index
    needs("HH", (-1,))        -> set()               refused before it reads a bar

"time" stands for the bars' times (each bar's date); the others are the
columns' names. An entry missing from READS reads every field.
"""

import math

C, O, H, L, V, A, T = "close", "open", "high", "low", "volume", "amount", "time"

# The field codes: code -> field (None: the code selects no field), the top
# code (a code above it is taken as the top; None: not clamped), and whether
# a negative code makes the call refuse before reading a bar.
_PRICES = (C, O, H, L, C)
_EXT = ("ext0", "ext1", "ext2", "ext6", "ext7", "ext8")       # ExtBar words +0 +4 +8 +24 +28 +32
_SHIFTED = ("ext1", "ext2", "ext3", "ext7", "ext8", "ext9")   # four bytes further on
BASIC = (_PRICES, 4)
PRICE_VOLUME = (_PRICES + (V, A) + (None,) * 8 + (T,), 15)
PRICE_VOLUME_TO_5 = (_PRICES + (V,), 5)
EXT = (_PRICES + _EXT, 10)
SHIFTED_EXT = (_PRICES + _SHIFTED, 10)
MATCH = (_PRICES + _EXT + (V, A), None)
PICKER = (_PRICES + _EXT + (A, V, T), 13)


def integer(value):
    """A parameter's integer as the library takes it: the float32 truncated
    toward zero, cut to 32 bits; NaN and the infinities give 0."""
    v = float(value)
    if not math.isfinite(v) or abs(v) >= 2.0**63:
        return 0
    return (int(v) + 2**31) % 2**32 - 2**31


def coded(codes, value):
    """The field a code parameter selects, None for none, or False where a
    negative code refuses the call."""
    table, top = codes
    code = integer(value)
    if top is not None and code > top:
        code = top
    if code < 0:
        return False
    return table[code] if code < len(table) else None


def _field(codes, k=0):
    def read(args, index):
        f = coded(codes, args[k])
        return set() if f is False else ({f} - {None})
    return read


def _fixed(*fields):
    return lambda args, index: set(fields)


def _hmavar(args, index):
    code = integer(args[1])
    return {(O, H, L, C)[code - 1]} if 1 <= code <= 4 else set()


def _hzx(args, index):
    if integer(args[0]) < 0:
        return set()
    return {O, H, L, C} if index else {A, V}


def _hmpa(args, index):
    a = coded(EXT, args[0])
    if a is False:
        return set()
    b = coded(MATCH, args[1])
    return {a, b} - {None, False}


def _hok(args, index):
    if coded(EXT, args[0]) is False:
        return set()
    return {O, H, L, C} if integer(args[1]) > 0 else _field(EXT)(args, index)


def _hhhv(args, index):
    f = coded(EXT, args[0])
    return set() if f is False else {C, V, f}


NOTHING = _fixed()
READS = {
    "MYMACLOSE": _fixed(C), "HA": _fixed(C), "MYMAVAR": _fixed(C), "MYMVAR": NOTHING,
    "HMAVAR": _hmavar,
    "HM": NOTHING, "HIA": NOTHING, "HHIA": NOTHING, "HII": NOTHING, "HVER": NOTHING,
    "HTYPE": NOTHING, "HZQDM": NOTHING, "HRAND": NOTHING,
    "HSSVAR": NOTHING, "HBSVAR": NOTHING,
    "HZX": _hzx,
    "HH": _field(BASIC), "HL": _field(BASIC), "HHHH": _field(BASIC), "HLLL": _field(BASIC),
    "HHH": _field(BASIC), "HLL": _field(BASIC),
    "HB": _field(PRICE_VOLUME),
    "HV": _field(BASIC), "HV1": _field(SHIFTED_EXT),
    "HMPA": _hmpa,
    "HMP1A": _field(PICKER), "HOK": _hok,
    "HXD": _fixed(C, O), "HHHV": _hhhv,
    "HIO": NOTHING, "HIH": NOTHING, "HIL": NOTHING, "HIC": NOTHING, "HIV": NOTHING,
    "HOO": NOTHING, "HOH": NOTHING, "HOL": NOTHING, "HOC": NOTHING, "HOV": NOTHING,
    "HINVAR": NOTHING,
    "HBB": _field(PRICE_VOLUME_TO_5),
    "HINNVAR": NOTHING, "HINCVAR": NOTHING, "HDECVAR": NOTHING,
    "HBH": NOTHING,
    "HD": NOTHING, "HT": NOTHING, "HDD": _fixed(T), "HMM": _fixed(T),
    "HLD": _fixed(T), "HI1A": _fixed(T),
    "HZQDMF": NOTHING, "HZQDMFX": _fixed(T),
}

EVERYTHING = frozenset((T, O, H, L, C, V, A) + tuple(f"ext{k}" for k in range(12)))


def needs(name, numbers, index=False):
    """The fields the entry `name` reads with these parameters (a series
    parameter counts as 0; it is no field of the bars)."""
    read = READS.get(name)
    return set(EVERYTHING) if read is None else read(numbers, index)
