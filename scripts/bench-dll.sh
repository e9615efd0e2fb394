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
# scripts/bootstrap.sh); `apt-get source` needs a source-package entry, which
# this adds when the machine has none, for the archive the machine's apt
# already uses (scripts/apt-archive.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
. scripts/apt-archive.sh

root="$PWD"
gbench="$root/build/gbench-mingw"
if [ ! -f "$gbench/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then
  version="$(dpkg-query -W -f='${source:Upstream-Version}' libbenchmark-dev)"
  work="$root/build/gbench-source"
  rm -rf "$work" && mkdir -p "$work"
  source_version="$(dpkg-query -W -f='${source:Version}' libbenchmark-dev)"
  fetch() { (cd "$work" && apt-get source --download-only "benchmark=$source_version") >/dev/null; }
  if ! fetch 2>/dev/null; then
    apt_add_deb_src
    fetch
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
