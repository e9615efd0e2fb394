"""Every entry of the catalogue, called from Python, gives velt-host's
numbers: the same output bits, written elements, result and look-back."""

import inspect

import numpy as np
import pytest

import velt
from conftest import INDEX, MSFT, STOCK, assert_same_output, host_json

# Values for the arguments that have no natural default, by name.
NO_DEFAULT = {"n": 5, "t": 1000301, "slot": 3, "value": 12.5, "store": 4, "y": 1}
# HXD's T is a zone depth, not a date.
BY_ENTRY = {("HXD", "t"): 0.5}

ENTRIES = velt.catalogue()


def arguments_of(entry):
    """(Python arguments, the same as script text) for one entry's call."""
    values = []
    for part in entry["arguments"].split(","):
        name, _, default = part.strip().partition("=")
        if name == "series":
            values.append(("series", None))
            continue
        if default:
            values.append((name, float(default)))
        else:
            key = (entry["name"], name)
            assert key in BY_ENTRY or name in NO_DEFAULT, \
                f"{entry['name']}: give a value for argument {name!r} in NO_DEFAULT"
            values.append((name, BY_ENTRY.get(key, NO_DEFAULT.get(name))))
    return values


@pytest.mark.parametrize("path", [MSFT, STOCK, INDEX], ids=["msft", "stock", "index"])
@pytest.mark.parametrize("entry", ENTRIES, ids=[e["name"] for e in ENTRIES])
def test_entry_gives_what_velt_host_gives(entry, path, fresh):
    args = arguments_of(entry)
    script_args = ["C" if name == "series" else repr(v) for name, v in args]
    script = f"{entry['name']}({', '.join(script_args)})"
    want = host_json("run", path, "-e", script)
    bars = velt.read_csv(path)
    kwargs = {name: (bars.close if name == "series" else v) for name, v in args}
    got = getattr(velt, entry["name"])(bars, **kwargs, check=False, library=fresh, full=True)
    statement = want["statements"][0]
    assert (got.result, got.lookback) == (statement["result"], statement["lookback"])
    column = [row[statement["name"]] for row in want["rows"]]
    if entry["uses"] == "Clock" and entry["name"] == "HT":
        # The time of day moves between the two runs: the same elements written.
        assert list(got.written) == [c is not None for c in column]
    else:
        assert_same_output(got, column)


@pytest.mark.parametrize("entry", ENTRIES, ids=[e["name"] for e in ENTRIES])
def test_function_takes_the_tables_arguments(entry):
    f = getattr(velt, entry["name"])
    params = inspect.signature(f).parameters
    names = [a.strip().partition("=")[0] for a in entry["arguments"].split(",")]
    assert list(params)[: 1 + len(names)] == ["bars"] + names
    for part in entry["arguments"].split(","):
        name, _, default = part.strip().partition("=")
        if default:
            assert params[name].default == float(default)
    assert entry["gives"][:20].lower() in f.__doc__.lower()
    assert f"{entry['name']}_CALC_PREV" in f.__doc__
    # The function reference's section, worked example included.
    assert "Behaviour:" in f.__doc__ and "Example: the script" in f.__doc__
