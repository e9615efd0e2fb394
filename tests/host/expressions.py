"""Runs the table of expressions (data/expressions.txt) through velt-host and
checks every value as it prints it.

    python3 expressions.py HOST [EMULATOR]      (in tests/host/data)
"""

import csv
import io
import subprocess
import sys

PRELUDE = ["ma = MYMACLOSE(3)", "hole = choose(C == 1, back(C, 5), C)", "nan = (C - C) / (C - C)"]


def read_table(path):
    """(line number, expression, [values as printed, '' for a blank])."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            expression, values = line.split("|")
            values = [v.strip() for v in values.split(",")]
            rows.append((number, expression.strip(), ["" if v == "_" else v for v in values]))
    return rows


def script(rows):
    lines = PRELUDE + [f"e{k} = {expression}" for k, (_, expression, _) in enumerate(rows)]
    return "\n".join(lines)


def main():
    host = sys.argv[1:]
    if len(host) == 2 and host[1]:
        host = [host[1], host[0]]  # the emulator runs the host
    else:
        host = host[:1]
    rows = read_table("expressions.txt")
    run = subprocess.run(host + ["run", "expressions.csv", "--code", "600000", "--csv",
                                 "-e", script(rows)], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"velt-host failed ({run.returncode}):\n{run.stderr}")
    table = list(csv.DictReader(io.StringIO(run.stdout.replace("\r\n", "\n"))))
    wrong = []
    for k, (number, expression, expected) in enumerate(rows):
        got = [row[f"e{k}"] for row in table]
        if got != expected:
            wrong.append(f"expressions.txt:{number}: {expression}: expected {expected}, got {got}")
    if wrong:
        sys.exit("\n".join(wrong))
    print(f"{len(rows)} expressions as the table has them")


if __name__ == "__main__":
    main()
