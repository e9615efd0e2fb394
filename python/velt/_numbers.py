"""Numbers as velt-host reads them: decimal text to the nearest float32."""

from fractions import Fraction

import numpy as np

# Every output array is prefilled with this quiet NaN, as velt-host does: an
# element that still holds it was not written by the function.
UNTOUCHED_BITS = 0x7FC0FEED

_ALLOWED = frozenset("0123456789.+-eE")


def untouched(n):
    """An output array of n elements, every one the untouched marker."""
    return np.full(n, UNTOUCHED_BITS, dtype=np.uint32).view(np.float32)


def written_mask(values):
    return np.ascontiguousarray(values, dtype=np.float32).view(np.uint32) != UNTOUCHED_BITS


def _nearest_float32_exact(text):
    """The float32 nearest the decimal text, ties to even, by exact arithmetic."""
    q = Fraction(text)
    f = np.float32(float(q))
    if q == Fraction(float(f)) or not np.isfinite(f):
        return f
    # The two floats around q, and the one nearer (or even on a tie).
    other = np.nextafter(f, np.float32(np.inf) if Fraction(float(f)) < q else np.float32(-np.inf))
    d1, d2 = abs(q - Fraction(float(f))), abs(q - Fraction(float(other)))
    if d2 < d1 or (d2 == d1 and int(other.view(np.uint32)) % 2 == 0):
        return other
    return f


def to_float32(texts, wide=None):
    """Decimal texts (already checked for form) as the nearest float32 each.

    Through float64, then float32; where the float64 lies exactly halfway
    between two float32 (the one case where rounding twice can differ from
    rounding once), the text is rounded exactly instead.
    """
    if wide is None:
        wide = np.fromiter(map(float, texts), np.float64, len(texts))
    with np.errstate(over="ignore", invalid="ignore"):
        narrow = wide.astype(np.float32)
        toward = np.where(narrow.astype(np.float64) < wide, np.float32(np.inf), np.float32(-np.inf))
        neighbour = np.nextafter(narrow, toward.astype(np.float32))
        halfway = (narrow.astype(np.float64) + neighbour.astype(np.float64)) / 2 == wide
        halfway &= narrow.astype(np.float64) != wide
    for i in np.flatnonzero(halfway):
        narrow[i] = _nearest_float32_exact(texts[i])
    return narrow


def is_number_text(t):
    """[sign] digits [. digits] [e [sign] digits], as velt-host takes a number."""
    if not t or not _ALLOWED.issuperset(t):
        return False
    try:
        float(t)
    except ValueError:
        return False
    return True


def float32_of(value):
    """A parameter as the float32 the record carries."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("a parameter is a number, not a bool")
    if isinstance(value, str):
        if not is_number_text(value.strip()):
            raise TypeError(f"bad number {value!r}")
        return to_float32([value.strip()])[0]
    try:
        return np.float32(value)
    except (TypeError, ValueError):
        raise TypeError(f"a parameter is a number, not {type(value).__name__}") from None
