#!/bin/sh
# Runs a test program through the given emulator with its output going to
# files first. Under Wine, a program started with ShellExecuteA brings up
# helper processes (a console, the desktop) that outlive the test and would
# hold the test runner's output pipe open for many seconds.
out=$(mktemp) && err=$(mktemp) || exit 1
"$@" >"$out" 2>"$err" </dev/null
rc=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $rc
