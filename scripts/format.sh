#!/usr/bin/env bash
# The sources in the project's one style (.clang-format), with Debian's
# clang-format. `scripts/format.sh` rewrites every C and C++ source in place;
# `scripts/format.sh --check` changes nothing and fails, naming the files,
# when one of them is not in that style (scripts/test.sh runs it so).
set -euo pipefail
cd "$(dirname "$0")/.."
# include/velt.h is made by the build from the export table, as it is.
mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' ':!include/velt.h')
if [ "${1:-}" = "--check" ]; then
  if ! clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
    echo "not in the project's style (scripts/format.sh mends them):" >&2
    for f in "${files[@]}"; do
      clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f" >&2
    done
    exit 1
  fi
else
  clang-format -i "${files[@]}"
fi
