#!/usr/bin/env bash
# The main job: builds libvelt.so, velt.dll and velt-host on both platforms,
# then screens the sample market with the sample script and prints the table.
# Installs what is missing first (see scripts/bootstrap.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target velt velt-host
done

echo
echo "velt-host screen samples/market -f samples/averages.velt"
build/native/bin/velt-host screen samples/market -f samples/averages.velt
