"""Shared helpers: velt-host as the reference, the sample files, fresh
copies of the library."""

import json
import os
import subprocess

import numpy as np
import pytest

import velt
from velt import _catalogue, _numbers

TREE = _catalogue.SOURCE_TREE
SAMPLES = os.path.join(TREE, "samples")
MSFT = os.path.join(SAMPLES, "msft-2000.csv")
MARKET = os.path.join(SAMPLES, "market")
STOCK = os.path.join(MARKET, "600000.csv")
INDEX = os.path.join(MARKET, "sh-index.csv")


def host_path():
    return os.environ.get("VELT_HOST") or os.path.join(TREE, "build", "native", "bin", "velt-host")


def run_host(*args, env=None, check=True):
    """velt-host's exit status, standard output and standard error."""
    e = dict(os.environ)
    e.pop("VELT_DRIVE_C", None)
    e.update(env or {})
    p = subprocess.run([host_path(), *args], capture_output=True, text=True, env=e, timeout=120)
    if check and p.returncode != 0:
        raise AssertionError(f"velt-host {' '.join(args)} exited {p.returncode}: {p.stderr}")
    return p


class _Decimal(str):
    """A JSON number's text, read as float32 exactly when compared."""


def host_json(*args, env=None):
    """velt-host's --json output; numbers with a point or exponent stay text
    (_Decimal) until host_column reads them as float32 exactly."""
    p = run_host(*args, "--json", env=env)
    return json.loads(p.stdout, parse_float=_Decimal,
                      parse_int=int)


def host_column(cells):
    """JSON cells as (float32 values, written mask): null is untouched,
    "NaN", "Infinity" and "-Infinity" as such."""
    cells = list(cells)
    written = np.array([c is not None for c in cells], dtype=bool)
    special = {"NaN": "nan", "Infinity": "inf", "-Infinity": "-inf"}
    texts = ["0" if c is None else special.get(str(c), str(c)) for c in cells]
    values = np.zeros(len(cells), dtype=np.float32)
    plain = [i for i, t in enumerate(texts) if t not in ("nan", "inf", "-inf")]
    values[plain] = _numbers.to_float32([texts[i] for i in plain])
    for i, t in enumerate(texts):
        if t in ("nan", "inf", "-inf"):
            values[i] = np.float32(float(t))
    return values, written


def same_bits(a, b):
    """Equal float32 arrays, bit for bit, any NaN equal to any NaN."""
    a, b = np.asarray(a, dtype=np.float32), np.asarray(b, dtype=np.float32)
    return a.shape == b.shape and bool(
        ((a.view(np.uint32) == b.view(np.uint32)) | (np.isnan(a) & np.isnan(b))).all())


def assert_same_output(result, cells):
    """A velt.Result equals velt-host's column of cells, bit for bit (NaN as NaN)."""
    want, written = host_column(cells)
    assert len(result) == len(want)
    bad = np.flatnonzero(result.written != written)
    assert not len(bad), f"element {bad[0]}: written {result.written[bad[0]]}, velt-host {written[bad[0]]}"
    got = np.where(written, result.raw, 0).astype(np.float32)
    assert same_bits(got, np.where(written, want, 0)), \
        f"outputs differ first at {np.flatnonzero(got.view(np.uint32) != want.view(np.uint32))[:1]}"


@pytest.fixture
def fresh():
    """A fresh copy of the library: its state as at load, as in a new velt-host."""
    return velt.Library(fresh=True)


@pytest.fixture(autouse=True)
def _no_drive(monkeypatch):
    # The hand-off writes nowhere during the tests.
    monkeypatch.delenv("VELT_DRIVE_C", raising=False)


def security_paths(folder):
    return velt.security_files(folder)
