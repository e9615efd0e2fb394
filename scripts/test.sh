#!/usr/bin/env bash
# Every test of both builds: libvelt.so natively, and velt.dll under Wine;
# then the native tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# the concurrency tests under ThreadSanitizer, and each fuzz target for
# VELT_FUZZ_SECONDS seconds (60 by default).
# Installs what is missing first (see scripts/bootstrap.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

# The sources in the project's one style first: a check of seconds.
scripts/format.sh --check

stop_wine() {
  if [ -d build/win32/wineprefix ]; then
    WINEPREFIX="$PWD/build/win32/wineprefix" wineserver -k >/dev/null 2>&1 || true
  fi
}
trap stop_wine EXIT

cmake --workflow --preset native
cmake --workflow --preset win32

cmake --workflow --preset native-asan
cmake --workflow --preset native-tsan
export VELT_FUZZ_SECONDS="${VELT_FUZZ_SECONDS:-60}"
cmake --workflow --preset fuzz
