"""Every Python example of docs/python.md runs as it is written, saved as a
script of its own: a reader copies one block, not the page.

The blocks run in a folder of their own that sees the source tree's files
(samples/ and the rest) by the same relative names, so that what they write
stays out of the tree. A block whose first line is a comment "# needs: ..."
needs more than this machine (other hosts, say) and is skipped with that
reason; every other block must end by itself, exit 0 and print no
traceback."""

import os
import re
import signal
import subprocess
import sys

import pytest

from velt import _catalogue

TREE = _catalogue.SOURCE_TREE
PAGE = os.path.join(TREE, "docs", "python.md")


def python_blocks(text):
    """(line, code) of each ```python block of a Markdown text."""
    blocks = []
    for m in re.finditer(r"^```python[ \t]*\n(.*?)^```[ \t]*$", text, re.M | re.S):
        blocks.append((text.count("\n", 0, m.start()) + 1, m.group(1)))
    return blocks


with open(PAGE, encoding="utf-8") as f:
    BLOCKS = python_blocks(f.read())


def test_every_python_block_of_the_page_is_taken():
    # A fence the pattern misses (```python3, text after it) would drop its
    # block from the run without a word.
    with open(PAGE, encoding="utf-8") as f:
        openings = [line for line in f if line.startswith("```python")]
    assert BLOCKS and len(openings) == len(BLOCKS)


@pytest.mark.parametrize("line, code", BLOCKS, ids=[f"line{line}" for line, _ in BLOCKS])
def test_an_example_runs_as_a_script(line, code, tmp_path):
    first = code.splitlines()[0].strip()
    if first.startswith("# needs:"):
        pytest.skip(f"docs/python.md:{line} {first[2:]}")
    for name in os.listdir(TREE):
        if not name.startswith("."):
            os.symlink(os.path.join(TREE, name), tmp_path / name)
    script = tmp_path / "example.py"
    script.write_text(code, encoding="utf-8")
    status, _, err = run_script(script, timeout=180)
    assert status == 0 and "Traceback" not in err, \
        f"docs/python.md:{line} exited {status}:\n{err[-4000:]}"


def run_script(script, timeout):
    """(exit status, stdout, stderr) of a Python script run in its folder; a
    script still running after timeout seconds is stopped with every process
    it started (a cluster's workers, say), and its status is None."""
    p = subprocess.Popen([sys.executable, str(script)], cwd=script.parent,
                         env=dict(os.environ, MPLBACKEND="Agg"), stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         start_new_session=True)
    try:
        out, err = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, err = p.communicate()
        return None, out, f"still running after {timeout} s\n" + err
    return p.returncode, out, err
