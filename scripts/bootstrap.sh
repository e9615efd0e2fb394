#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for both builds: the i386
# architecture, the MinGW-w64 i686 cross compiler, Wine (32-bit), CMake,
# GoogleTest, Google Benchmark, tzdata, clang-format for the style check, the
# header-only CLI11 and nlohmann-json that velt-host uses, libcsv and the
# header-only date library that its bar reader uses, zlib (native and
# MinGW) for the chart page's bars, lld and llvm for the Windows import
# library, clang with its sanitizer
# and libFuzzer run times for the fuzz targets, and Debian's numpy, pandas,
# pytest, venv, setuptools and wheel for the Python package in python/, Dask
# (dask, distributed) for its screens on a cluster, matplotlib for the plot
# among its documentation's examples, and pkg-config, dpkg-dev and `file`
# (which CPack's Debian generator runs) for the release packages and their
# tests. Debian has no libcsv for the cross compiler, so this also
# unpacks the C source of the same libcsv version from Debian's source
# package into /usr/local/src/velt-libcsv, which the win32 build compiles
# into velt-host.exe; `apt-get source` needs a source-package entry, which
# this adds when the machine has none, for the archive the machine's apt
# already uses (scripts/apt-archive.sh). For velt-host's chart page: Node.js
# and npm (then `npm ci` in host/output/chart_page: Lightweight Charts, and
# playwright-core for the tests) and Chromium for its browser tests. Skips
# what is already there; waits for another apt or dpkg run to end.
set -euo pipefail
. "$(dirname "$0")/apt-archive.sh"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for p in cmake make g++ pkg-config dpkg-dev file googletest libgtest-dev libbenchmark-dev tzdata \
         g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 \
         python3 clang clang-format libcli11-dev nlohmann-json3-dev libclang-rt-14-dev \
         libcsv-dev libhowardhinnant-date-dev zlib1g-dev libz-mingw-w64-dev lld llvm \
         python3-numpy python3-pandas python3-pytest python3-venv python3-setuptools python3-wheel \
         python3-dask python3-distributed python3-matplotlib chromium fonts-dejavu-core; do
  have_pkg "$p" || need+=("$p")
done
# Node.js and npm from Debian, unless the machine has them from elsewhere.
command -v node >/dev/null 2>&1 || need+=(nodejs)
command -v npm >/dev/null 2>&1 || need+=(npm)

if [ "${#need[@]}" -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  # Another set-up running at the same time holds dpkg's lock: wait for it.
  $SUDO apt-get update -q -o DPkg::Lock::Timeout=600 </dev/null
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${need[@]}" </dev/null
fi

# libcsv's source for the cross build, of the version the native build links.
csv_version="$(dpkg-query -W -f='${source:Version}' libcsv-dev)"
csv_dir=/usr/local/src/velt-libcsv
if [ "$(cat "$csv_dir/VERSION" 2>/dev/null)" != "$csv_version" ]; then
  work="$(mktemp -d)"
  fetch() { (cd "$work" && apt-get source --download-only "libcsv=$csv_version") >/dev/null 2>&1; }
  if ! fetch; then
    apt_add_deb_src
    fetch
  fi
  $SUDO mkdir -p "$csv_dir"
  $SUDO tar -xzf "$work"/libcsv_*.orig.tar.gz -C "$csv_dir" --strip-components=1 --no-same-owner \
    --wildcards '*/libcsv.c' '*/csv.h' '*/COPYING.LESSER'
  echo "$csv_version" | $SUDO tee "$csv_dir/VERSION" >/dev/null
  rm -rf "$work"
fi

# The chart page's npm packages, as pinned by its lock file; again only when
# the lock file changed since the last install.
page="$(cd "$(dirname "$0")/.." && pwd)/host/output/chart_page"
if ! cmp -s "$page/package-lock.json" "$page/node_modules/.velt-installed-lock.json"; then
  (cd "$page" && npm ci --ignore-scripts --no-audit --no-fund </dev/null)
  cp "$page/package-lock.json" "$page/node_modules/.velt-installed-lock.json"
fi
