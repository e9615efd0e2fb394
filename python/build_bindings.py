#!/usr/bin/env python3
"""Generates velt's Python bindings from the one table of exports.

    python3 build_bindings.py --table exports/export_table.inc --out DIR

writes a complete package `DIR/velt/`: the hand-written modules of
python/velt/ and two generated ones, `_catalogue.py` (every entry of the
table as data) and `_functions.py` (one Python function per entry, with
named parameters and a docstring). setup.py runs the same steps when the
package is built for pip, and the native CMake build runs it for the tests.

A docstring is made from the table's columns and the entry's section of the
function reference (docs/functions.md), read by `reference_text()` below.
"""

import argparse
import hashlib
import keyword
import os
import re
import shutil
import sys

PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "velt")

COLUMNS = ("name", "function", "shape", "companion", "uses", "horizon", "horizon_param",
           "arguments", "parameters", "gives", "refused", "looks")
SHAPES = ("Constant", "ConstantAndNumber", "SeriesAndNumber", "SeriesAndTwoNumbers", "None")
COMPANIONS = ("Param1", "Param2")
USES = ("None", "Clock", "Random", "PriceStores", "HoldBank", "LastCode", "Handoff")
# How far beyond its bar a value of the entry reads (the table's Horizon), and
# the name each has in the catalogue's data (as velt-host's JSON gives it).
HORIZONS = {"None": "none", "ParamMinusOne": "param_minus_one",
            "ParamThenStores": "param_then_stores", "LastBar": "last_bar",
            "FirstBar": "first_bar", "ToLast": "to_last", "ToLastAbove10": "to_last_above_10",
            "ResultToLast": "result_to_last"}
NEEDS_PARAM = ("ParamMinusOne", "ParamThenStores", "ToLastAbove10")
# What the library's catalogue counts as keeping no state between calls
# (KeepsStateBetweenCalls): such entries see nothing but their own call, so
# that calls of them may run in any order, in any process.
STATELESS_USES = ("None", "Clock")
RESERVED = ("bars", "check", "start", "full", "library")  # keyword arguments of every function
# In Python the number that chooses a bar field is `field`: `code` is the
# security's code, as in velt.bars(df, code="600519").
RENAMED = {"code": "field", "code_a": "field_a", "code_b": "field_b"}

USES_TEXT = {
    "None": "nothing but the call's bars and parameters",
    "Clock": "the clock (today's date, the time of day)",
    "Random": "the calling thread's random generator, which carries over from call to call",
    "PriceStores": "the price stores, shared by every call in the process",
    "HoldBank": "the hold bank, shared by every call in the process",
    "LastCode": "the last security code seen, shared by every call in the process",
    "Handoff": "the last handed-off code, shared by every call in the process, and files "
               "under VELT_DRIVE_C",
}
LOOKBACK_TEXT = {
    "Param1": "the first parameter minus 1 when it is a number, else 0",
    "Param2": "the second parameter minus 1",
}


class TableError(Exception):
    pass


_TOKEN = re.compile(r'\s*(?:"((?:[^"\\]|\\.)*)"|([A-Za-z0-9_]+))\s*(,|\)\s*$)')
_ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'"}


def _unescape(text, where):
    def one(m):
        c = m.group(1)
        if c not in _ESCAPES:
            raise TableError(f"{where}: escape \\{c} is not one the bindings read")
        return _ESCAPES[c]
    return re.sub(r"\\(.)", one, text)


def parse_arguments(text, where):
    """'code=0, n=20' as [(name, default text or None), ...]."""
    out = []
    if not text.strip():
        return out
    for part in text.split(","):
        name, _, default = part.strip().partition("=")
        name = name.strip()
        if not name.isidentifier() or keyword.iskeyword(name) or name in RESERVED:
            raise TableError(f"{where}: argument name {name!r} cannot be a Python parameter")
        if default:
            default = default.strip()
            try:
                float(default)
            except ValueError:
                raise TableError(f"{where}: default {default!r} of {name} is not a number")
        out.append((name, default or None))
    seen_default = False
    for name, default in out:
        if default is None and seen_default:
            raise TableError(f"{where}: {name} has no default but follows one that has")
        seen_default = seen_default or default is not None
    return out


def renamed_text(text):
    """Text about an entry's parameters with their Python names: `code`
    (a field number) is `field`, `code_a` `field_a`; "code A" "field A"."""
    text = re.sub(r"`code(_[ab])?`", lambda m: f"`field{m.group(1) or ''}`", text)
    text = re.sub(r"\bcode(_[ab])?=", lambda m: f"field{m.group(1) or ''}=", text)
    return re.sub(r"\b([Cc])ode\b(?!['’]s| text)", lambda m: "Field" if m.group(1) == "C" else "field",
                  text)


def read_table(path):
    """The rows of the export table as dicts keyed by COLUMNS."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.startswith("VELT_ENTRY("):
                continue
            where = f"{path}:{number}"
            rest = line[len("VELT_ENTRY("):].rstrip("\n")
            values = []
            while rest:
                m = _TOKEN.match(rest)
                if not m:
                    raise TableError(f"{where}: cannot read the row from {rest!r}")
                values.append(_unescape(m.group(1), where) if m.group(1) is not None else m.group(2))
                rest = rest[m.end():]
                if m.group(3).startswith(")"):
                    break
            if len(values) != len(COLUMNS):
                raise TableError(f"{where}: {len(values)} columns where a row has {len(COLUMNS)}")
            e = dict(zip(COLUMNS, values))
            for column, allowed in (("shape", SHAPES), ("companion", COMPANIONS), ("uses", USES),
                                    ("horizon", tuple(HORIZONS))):
                if e[column] not in allowed:
                    raise TableError(f"{where}: unknown {column} {e[column]!r}")
            e["argument_list"] = parse_arguments(e["arguments"], where)
            if any(a in RENAMED for a, _ in e["argument_list"]):
                e["argument_list"] = [(RENAMED.get(a, a), d) for a, d in e["argument_list"]]
                # The parameters' words stay the table's: scripts, in velt-host's
                # language, quote them in their messages as velt-host does.
                for column in ("arguments", "refused"):
                    e[column] = renamed_text(e[column])
            if e["horizon_param"] not in ("0", "1", "2", "3", "4"):
                raise TableError(f"{where}: horizon parameter {e['horizon_param']!r} is not 0 to 4")
            e["horizon_param"] = int(e["horizon_param"])
            if (e["horizon"] in NEEDS_PARAM) != (e["horizon_param"] > 0) or (
                    e["horizon_param"] > len(e["argument_list"])):
                raise TableError(f"{where}: horizon {e['horizon']} with parameter "
                                 f"{e['horizon_param']}")
            e["horizon"] = HORIZONS[e["horizon"]]
            e["series_first"] = e["shape"] in ("SeriesAndNumber", "SeriesAndTwoNumbers") or (
                e["shape"] == "None" and e["argument_list"][:1] and e["argument_list"][0][0] == "series")
            entries.append(e)
    if not entries:
        raise TableError(f"{path}: no VELT_ENTRY rows")
    return entries


def reference_text(reference, name):
    """The function reference's own text for an entry, or None.

    `reference` is the function reference (docs/functions.md: one section
    `## NAME` per entry), or None where there is none. The section's first
    paragraph, the entry's call and what it gives, is left out: the docstring
    starts with the same. This is the one place that reads the reference.
    """
    if not reference or not os.path.isfile(reference):
        return None
    with open(reference, encoding="utf-8") as f:
        lines = f.read().split("\n")
    try:
        start = lines.index("## " + name) + 1
    except ValueError:
        return None
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("## ")), len(lines))
    paragraphs = "\n".join(lines[start:end]).strip().split("\n\n")
    return "\n\n".join(paragraphs[1:]).strip() or None


def default_reference(source_tree):
    """The function reference of the tree, if it has one."""
    path = os.path.join(source_tree, "docs", "functions.md")
    return path if os.path.isfile(path) else None


def ahead_text(looks):
    """The docstring's words on later bars, from the table's words ("none",
    "N - 1 bars (N: the second parameter)", ...)."""
    if looks == "none" or looks.startswith("none:"):
        why = looks[len("none:"):].strip()
        return "looks at no later bar" + (f" ({why})" if why else "")
    return "looks ahead: " + looks


def first_line(e):
    """What the entry computes and whether, and how far, it looks at later bars."""
    gives = (e["gives"][:1].upper() + e["gives"][1:]).rstrip(".")
    return f"{gives}; {ahead_text(e['looks'])}."


def docstring(e, reference=None):
    name, args = e["name"], e["argument_list"]
    lines = [first_line(e), ""]
    text = reference_text(reference, name)
    renamed = any(a in RENAMED.values() for a, _ in args)
    if text and renamed:
        text = renamed_text(text)
    if text:
        lines += [text, ""]
    elif e["parameters"]:
        words = renamed_text(e["parameters"]) if renamed else e["parameters"]
        lines += ["Its parameters: " + words + ".", ""]
    lines += ["Parameters", "----------",
              "bars : pandas.DataFrame or Series, numpy array, velt.Bars or CSV path",
              "    The security's bars: a DataFrame needs only the columns the call reads",
              "    (any case), a Series or a one-dimensional array is the closes (see",
              "    velt.bars)."]
    for arg, default in args:
        if arg == "series":
            kind = ("series or number" if e["shape"] == "None"
                    else "pandas Series, array of one value per bar or velt.Result")
        else:
            kind = "number"
        lines.append(f"{arg} : {kind}" + (f", default {default}" if default is not None else ""))
        if arg == "series":
            lines += ["    A pandas Series is matched to the bars by its index labels, an array",
                      "    by position; it is valid from its first element that is not NaN."]
    if e["series_first"]:
        lines += ["start : int, optional",
                  "    First valid element of the series (param1Start), in place of its",
                  "    first element that is not NaN (for a velt.Result: its result)."]
    lines += ["full : bool, default False",
              "    Return the velt.Result: the float32 output as written, which elements",
              "    were written, the result and the look-back.",
              "check : bool, default True",
              "    Raise velt.Refused when the call is refused (result -1); with False a",
              "    refused call gives what it wrote (NaN elsewhere).",
              "library : velt.Library, optional",
              "    The library to call; by default the process's current one.",
              "",
              "Returns", "-------", "pandas.Series or numpy.ndarray",
              "    float64, one value per bar, NaN where the function wrote nothing: a",
              "    Series indexed like the bars and named after the call, or an array",
              "    for numpy data. With full=True, the velt.Result, whose look-back is",
              f"    {name}_CALC_PREV's: {LOOKBACK_TEXT[e['companion']]}."]
    if not text:
        lines += ["",
                  "Refused (-1) when: " + (e["refused"] + "; " if e["refused"] else "")
                  + "the parameters break its shape.",
                  "Uses: " + USES_TEXT[e["uses"]] + ".",
                  f"Shape: {e['shape'] if e['shape'] != 'None' else 'its own checks'}."]
    return "\n".join(lines)


def _py_default(text):
    v = float(text)
    return repr(int(v)) if v.is_integer() and "." not in text and "e" not in text.lower() else repr(v)


def render_catalogue(entries, source_tree, version=None, table=None):
    out = ["# Generated from the export table by build_bindings.py: do not edit.",
           "",
           "# The source tree whose table made this file; its built library is the",
           "# last place the package looks for libvelt.so.",
           f"SOURCE_TREE = {source_tree!r}",
           "# The project's version (CMakeLists.txt).",
           f"VERSION = {version!r}",
           "# For the bindings of an editable install: the table they were made",
           "# from and its digest, so that the package notes a table changed since.",
           f"TABLE = {table and os.path.abspath(table)!r}",
           f"TABLE_DIGEST = {table and table_digest(table)!r}",
           "",
           "ENTRIES = ("]
    for e in entries:
        fields = ", ".join(f"{c}={e[c]!r}" for c in COLUMNS if c != "function")
        argnames = tuple(a for a, _ in e["argument_list"])
        k = e["horizon_param"]
        fields += f", horizon_parameter={(argnames[k - 1] if k else None)!r}"
        out.append(f"    dict({fields}, argument_names={argnames!r}, "
                   f"series_first={bool(e['series_first'])!r}, "
                   f"keeps_state={e['uses'] not in STATELESS_USES!r}, "
                   f"looks_ahead={e['horizon'] != 'none'!r}),")
    out += [")", ""]
    return "\n".join(out)


def render_functions(entries, reference=None):
    out = ['"""velt\'s functions, one per entry of the export table (generated: do not edit)."""',
           "",
           "from ._call import call as _call",
           "",
           f"__all__ = {[e['name'] for e in entries]!r}",
           ""]
    for e in entries:
        params = ["bars"]
        for arg, default in e["argument_list"]:
            params.append(arg if default is None else f"{arg}={_py_default(default)}")
        extra = ["start=None"] if e["series_first"] else []
        params += ["*"] + extra + ["full=False", "check=True", "library=None"]
        names = ", ".join(a for a, _ in e["argument_list"])
        doc = docstring(e, reference).replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
        out += ["", f"def {e['name']}({', '.join(params)}):",
                '    """' + doc.replace("\n", "\n    ").replace("\n    \n", "\n\n") + '\n    """',
                f"    return _call({e['name']!r}, bars, ({names},), "
                + ("start=start, " if e["series_first"] else "")
                + "full=full, check=check, library=library)", ""]
    return "\n".join(out)


def project_version(source_tree):
    """The version in the tree's CMakeLists.txt (`project(velt VERSION x.y.z`), or None."""
    path = os.path.join(source_tree, "CMakeLists.txt") if source_tree else None
    if not path or not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as f:
        m = re.search(r"project\(\s*velt\s+VERSION\s+([0-9][0-9.]*)", f.read())
    return m.group(1) if m else None


GENERATED = ("_catalogue.py", "_functions.py")


def table_digest(path):
    """The SHA-256 of the table's text."""
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def stage(out_dir, table, source_tree=None, reference=None, library=None):
    """Writes the package to out_dir/velt: sources, generated modules and,
    when given, the library to install with it. With out_dir the folder of
    this file (an editable install), only the generated modules are written."""
    entries = read_table(table)
    target = os.path.join(out_dir, "velt")
    os.makedirs(target, exist_ok=True)
    editable = os.path.abspath(target) == PACKAGE
    if not editable:
        for name in sorted(os.listdir(PACKAGE)):
            if name.endswith(".py") and name not in GENERATED:
                _write_if_changed(os.path.join(target, name),
                                  open(os.path.join(PACKAGE, name), encoding="utf-8").read())
    tree = os.path.abspath(source_tree) if source_tree else None
    _write_if_changed(os.path.join(target, "_catalogue.py"),
                      render_catalogue(entries, tree, project_version(tree),
                                       table if editable else None))
    _write_if_changed(os.path.join(target, "_functions.py"), render_functions(entries, reference))
    if library:
        shutil.copyfile(library, os.path.join(target, "libvelt.so"))
        # The script engine, built beside the library, goes with it.
        engine = os.path.join(os.path.dirname(library), "libvelt-script.so")
        if os.path.isfile(engine):
            shutil.copyfile(engine, os.path.join(target, "libvelt-script.so"))
    return entries


def _write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--table", required=True, help="exports/export_table.inc")
    p.add_argument("--out", required=True, help="folder to write the package velt/ into")
    p.add_argument("--source-tree", help="the source tree, recorded for finding its build")
    p.add_argument("--reference", help="the function reference (docs/functions.md)")
    p.add_argument("--library", help="a libvelt.so to place in the package")
    a = p.parse_args(argv)
    try:
        reference = a.reference or (default_reference(a.source_tree) if a.source_tree else None)
        stage(a.out, a.table, a.source_tree, reference, a.library)
    except TableError as e:
        print(f"build_bindings: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
