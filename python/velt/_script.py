"""Scripts as velt-host takes them: a list of calls, one per line or
separated by ';', '#' starting a comment, each `[name =] FUNC(arg, ...)`.
An argument is a number, a bar field (OPEN HIGH LOW CLOSE VOLUME AMOUNT, or
O H L C V), the name of an earlier statement, or a call (its output, run
first as an unnamed statement of its own)."""

import numpy as np

from . import _bars, _call, _library, _numbers

FIELDS = {"OPEN": "open", "O": "open", "HIGH": "high", "H": "high", "LOW": "low", "L": "low",
          "CLOSE": "close", "C": "close", "VOLUME": "volume", "V": "volume", "AMOUNT": "amount"}
COLUMNS = ("date", "time") + _bars.PRICE_FIELDS + _bars.EXT_FIELDS


class ScriptError(ValueError):
    """A fault in a script, with its source, line and column (1-based)."""

    def __init__(self, source, line, column, message):
        super().__init__(f"{source}:{line}:{column}: {message}")
        self.source, self.line, self.column, self.message = source, line, column, message

    def __reduce__(self):
        return type(self), (self.source, self.line, self.column, self.message)


class Statement:
    """One call of a script: `entry` with `arguments`, each ('number', float32),
    ('field', name) or ('earlier', statement index)."""

    def __init__(self, name, entry, arguments, call, label):
        self.name, self.entry, self.arguments, self.call, self.label = (
            name, entry, arguments, call, label)

    def __repr__(self):
        return f"<velt.Statement {self.label}{' = ' + self.call if self.name else ''}>"


class _Token:
    __slots__ = ("kind", "text", "line", "column")

    def __init__(self, kind, text, line, column):
        self.kind, self.text, self.line, self.column = kind, text, line, column


def _ident_start(c):
    return ("A" <= c <= "Z") or ("a" <= c <= "z") or c == "_"


def _ident_part(c):
    return _ident_start(c) or "0" <= c <= "9"


def _tokens(text, source):
    if text.startswith("\ufeff"):
        text = text[1:]
    i, line, col, n = 0, 1, 1, len(text)
    while True:
        while i < n and text[i] in " \t\r#":
            if text[i] == "#":
                while i < n and text[i] != "\n":
                    i += 1
                    col += 1
            else:
                i += 1
                col += 1
        if i >= n:
            while True:
                yield _Token("eof", "", line, col)
        c = text[i]
        start, start_col = i, col
        if c in "\n;":
            yield _Token("end", ";" if c == ";" else "end of line", line, col)
            i += 1
            if c == "\n":
                line, col = line + 1, 1
            else:
                col += 1
            continue
        if _ident_start(c):
            while i < n and _ident_part(text[i]):
                i += 1
            kind = "ident"
        elif c.isdigit() and c.isascii() or c in ".-+":
            if c in "-+":
                i += 1
                if i >= n or not (text[i].isdigit() and text[i].isascii() or text[i] == "."):
                    found = ("the end of the script" if i >= n else
                             "the end of the line" if text[i] == "\n" else f"'{text[i]}'")
                    raise ScriptError(source, line, start_col, f"expected a number after '{c}', found {found}")
            while i < n and (text[i].isdigit() and text[i].isascii() or text[i] == "."):
                i += 1
            if i < n and text[i] in "eE":
                i += 1
                if i < n and text[i] in "+-":
                    i += 1
                while i < n and text[i].isdigit() and text[i].isascii():
                    i += 1
            while i < n and _ident_part(text[i]):
                i += 1
            kind = "number"
        else:
            i += 1
            kind = "punct"
        col += i - start
        yield _Token(kind, text[start:i], line, start_col)


def _describe(t):
    if t.kind == "eof":
        return "the end of the script"
    if t.kind == "end":
        return "';'" if t.text == ";" else "the end of the line"
    return f"'{t.text}'"


def _is_column(name):
    return name.lower() in COLUMNS


def _number(t, source):
    text = t.text[1:] if t.text.startswith("+") else t.text
    if not _numbers.is_number_text(text):
        raise ScriptError(source, t.line, t.column, f"bad number '{t.text}'")
    v = _numbers.to_float32([text])[0]
    if not np.isfinite(v):
        raise ScriptError(source, t.line, t.column, f"number '{t.text}' is out of the range of a float")
    return v


def parse(text, source="script"):
    """The statements of a script, in the order they run (a nested call
    before the call that takes its output). Raises ScriptError."""
    tokens = _tokens(text, source)
    look = [next(tokens)]

    def peek():
        return look[0]

    def take():
        t = look[0]
        look[0] = next(tokens)
        return t

    def fail(t, message):
        raise ScriptError(source, t.line, t.column, message)

    statements = []
    name_lines = {}
    defined_later = None

    def later_definition(upper):
        nonlocal defined_later
        if defined_later is None:
            defined_later = {}
            previous = None
            for t in _tokens(text, source):
                if t.kind == "eof":
                    break
                if t.kind == "punct" and t.text == "=" and previous is not None and previous.kind == "ident":
                    defined_later.setdefault(previous.text.upper(), previous.line)
                previous = t
        return defined_later.get(upper)

    def add(statement):
        if not statement.name:
            same = 1 + sum(1 for s in statements if not s.name and s.call == statement.call)
            if same > 1:
                statement.label = f"{statement.call}_{same}"
        statements.append(statement)
        return len(statements) - 1

    def call(func, name=""):
        """FUNC(args) after its name token: the statement it makes."""
        entry = _call.ENTRIES.get(func.text.upper())
        if entry is None:
            fail(func, f"unknown function '{func.text}' (velt.catalogue() lists them all)")
        t = take()
        if not (t.kind == "punct" and t.text == "("):
            fail(t, f"expected '(' after {entry['name']}, found {_describe(t)}")
        raw = []  # (token, argument, text)
        if not (peek().kind == "punct" and peek().text == ")"):
            while True:
                a = take()
                if a.kind == "number":
                    raw.append((a, ("number", _number(a, source)), a.text))
                elif a.kind == "ident":
                    nxt = peek()
                    if nxt.kind == "punct" and nxt.text == "(":
                        inner = call(a)
                        raw.append((a, ("earlier", add(inner)), inner.call))
                    else:
                        raw.append((a, _name_argument(a), a.text))
                else:
                    fail(a, "expected an argument (a number, a bar field, an earlier name or a "
                            f"call), found {_describe(a)}")
                sep = take()
                if sep.kind == "punct" and sep.text == ")":
                    break
                if not (sep.kind == "punct" and sep.text == ","):
                    fail(sep, f"expected ',' or ')' in the call of {entry['name']}, found {_describe(sep)}")
        else:
            take()
        want = len(entry["argument_names"])
        if len(raw) != want:
            fail(func, f"{entry['name']} takes {want} argument{'s' if want != 1 else ''} "
                       f"({entry['parameters']}), got {len(raw)}")
        args = []
        for k, (tok, arg, _) in enumerate(raw):
            series = arg[0] != "number"
            if k == 0 and not entry["series_first"] and series:
                fail(tok, f"{entry['name']} takes a number as its first argument, not a series")
            if k == 0 and entry["series_first"] and entry["shape"] != "None" and not series:
                fail(tok, f"{entry['name']} takes a series as its first argument (a bar field or "
                          "an earlier name), not a number")
            if k > 0 and series:
                fail(tok, f"argument {k + 1} of {entry['name']} must be a number")
            args.append(arg)
        text_call = f"{entry['name']}({', '.join(t for _, _, t in raw)})"
        return Statement(name, entry, args, text_call, name or text_call)

    def _name_argument(a):
        upper = a.text.upper()
        if upper in FIELDS:
            return ("field", FIELDS[upper])
        found = None
        for j, s in enumerate(statements):
            if s.name.upper() == upper:
                found = j
        if found is None:
            later = later_definition(upper)
            if later:
                fail(a, f"'{a.text}' is used before it is defined (on line {later})")
            fail(a, f"unknown name '{a.text}': an argument is a number, a bar field (OPEN HIGH LOW "
                    "CLOSE VOLUME AMOUNT, O H L C V), the name of an earlier statement or a call")
        return ("earlier", found)

    while peek().kind != "eof":
        t = take()
        if t.kind == "end":
            continue
        if t.kind != "ident":
            fail(t, f"expected a call such as MYMACLOSE(5), found {_describe(t)}")
        name = ""
        func = t
        if peek().kind == "punct" and peek().text == "=":
            take()
            upper = t.text.upper()
            if upper in FIELDS:
                fail(t, f"'{t.text}' is a bar field and cannot name a statement")
            if _is_column(t.text):
                fail(t, f"'{t.text}' is a column of the bars (date time open high low close volume "
                        "amount ext0 ... ext11) and cannot name a statement")
            if upper in name_lines:
                fail(t, f"'{t.text}' is already defined on line {name_lines[upper]}")
            name = t.text
            func = take()
            if func.kind != "ident":
                fail(func, f"expected a function name after '=', found {_describe(func)}")
        statement = call(func, name)
        end = take()
        if end.kind not in ("end", "eof"):
            fail(end, f"expected a new line or ';' after the call, found {_describe(end)}")
        if name:
            name_lines[name.upper()] = t.line
        add(statement)
        if end.kind == "eof":
            break
    if not statements:
        raise ScriptError(source, 1, 1, "the script has no statements")
    return statements


class Outputs(dict):
    """The Results of a script's statements by label, in the order they ran."""

    def __init__(self, bars, statements):
        super().__init__()
        self.bars = bars
        self.statements = statements

    def frame(self, *, with_bars=True):
        """A DataFrame: the bars' fields (with_bars) and one nullable
        Float32 column per statement, indexed like the bars."""
        import pandas as pd
        columns = {}
        if with_bars:
            for f in _bars.PRICE_FIELDS:
                columns[f] = getattr(self.bars, f).copy()
        for label, r in self.items():
            columns[label] = r.to_series().array
        return pd.DataFrame(columns, index=_bars._pandas_index(self.bars.labels))

    def summary(self):
        """One row per statement: name, call, result, look-back."""
        import pandas as pd
        return pd.DataFrame([{"name": s.label, "call": s.call, "result": self[s.label].result,
                              "lookback": self[s.label].lookback} for s in self.statements])


def script_of(script):
    """Statements from a script's text (or statements as they are)."""
    if isinstance(script, str):
        return parse(script, "script")
    return list(script)


def run(script, bars, *, library=None):
    """Runs a script over one security's bars, statement after statement, as
    velt-host does: returns Outputs (label -> velt.Result). A refused call
    does not stop the script: its Result has result -1 and `refused`."""
    statements = script_of(script)
    b = _bars.bars(bars)
    lib = library if library is not None else _library.current()
    outputs = Outputs(b, statements)
    results = []
    fields = {}
    for s in statements:
        args = []
        for kind, value in s.arguments:
            if kind == "number":
                args.append(value)
            elif kind == "field":
                if value not in fields:
                    fields[value] = np.ascontiguousarray(getattr(b, value))
                args.append(fields[value])
            else:
                args.append(results[value])
        r = _call.call_entry(s.entry["name"], b, tuple(args), check=False, library=lib)
        r.call = s.call
        results.append(r)
        outputs[s.label] = r
    return outputs
