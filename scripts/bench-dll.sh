#!/usr/bin/env bash
# The benchmarks against velt.dll itself, under Wine: the same velt_bench as
# the native one, built for 32-bit Windows. Google Benchmark has no Debian
# package for the cross compiler, so this builds it from Debian's source
# package of the same version (into build/gbench-mingw, once), then builds
# the preset win32-bench and runs build/win32-bench/bin/velt_bench.exe with
# the arguments given here, for example
#
#   scripts/bench-dll.sh --velt_bars=5000 --benchmark_filter='copy|HHHV'
#
# Not part of the test workflows. Installs what is missing first (see
# scripts/bootstrap.sh); `apt-get source` needs Debian's source lists, which
# this adds if the machine has none.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

root="$PWD"
gbench="$root/build/gbench-mingw"
if [ ! -f "$gbench/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then
  version="$(dpkg-query -W -f='${source:Upstream-Version}' libbenchmark-dev)"
  work="$root/build/gbench-source"
  rm -rf "$work" && mkdir -p "$work"
  if ! (cd "$work" && apt-get source --download-only "benchmark=$(dpkg-query -W -f='${source:Version}' libbenchmark-dev)") >/dev/null 2>&1; then
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$(. /etc/os-release && echo "$VERSION_CODENAME")" |
      $SUDO tee /etc/apt/sources.list.d/velt-deb-src.sources >/dev/null
    $SUDO apt-get update -q </dev/null >/dev/null
    (cd "$work" && apt-get source --download-only "benchmark=$(dpkg-query -W -f='${source:Version}' libbenchmark-dev)") >/dev/null
  fi
  tar -xzf "$work/benchmark_${version}.orig.tar.gz" -C "$work"
  cmake -S "$work/benchmark-${version}" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DCMAKE_INSTALL_PREFIX="$gbench" >/dev/null
  cmake --build "$work/build" -j 8 >/dev/null
  cmake --install "$work/build" >/dev/null
fi

cmake --preset win32-bench >/dev/null
cmake --build --preset win32-bench >/dev/null
cd build/win32-bench/bin
WINEDEBUG=-all wine velt_bench.exe "$@"
