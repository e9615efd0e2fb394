#!/usr/bin/env bash
# Every test of both builds: libvelt.so natively, and velt.dll under Wine.
# Installs what is missing first (see scripts/bootstrap.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

stop_wine() {
  if [ -d build/win32/wineprefix ]; then
    WINEPREFIX="$PWD/build/win32/wineprefix" wineserver -k >/dev/null 2>&1 || true
  fi
}
trap stop_wine EXIT

cmake --workflow --preset native
cmake --workflow --preset win32
