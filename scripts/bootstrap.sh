#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for both builds: the i386
# architecture, the MinGW-w64 i686 cross compiler, Wine (32-bit), CMake,
# GoogleTest, Google Benchmark, tzdata, the header-only CLI11 and
# nlohmann-json that velt-host uses, and clang with its sanitizer and
# libFuzzer run times for the fuzz targets. Skips what is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for p in cmake make g++ googletest libgtest-dev libbenchmark-dev tzdata \
         g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 \
         python3 clang libcli11-dev nlohmann-json3-dev libclang-rt-14-dev; do
  have_pkg "$p" || need+=("$p")
done

if [ "${#need[@]}" -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -q </dev/null
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${need[@]}" </dev/null
fi
