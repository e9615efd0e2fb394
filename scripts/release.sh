#!/usr/bin/env bash
# Makes the release packages in dist/: velt-VERSION-win32.zip (velt.dll,
# velt-host.exe, velt.h, velt.def, the reference, the samples, SHA256SUMS),
# velt-VERSION-Linux-x86_64.tar.gz and velt_VERSION_amd64.deb, with their
# checksums in dist/SHA256SUMS. Every test runs first (scripts/test.sh: both
# builds, velt.dll under Wine, the sanitizers and the fuzz targets), so a
# package is only made of what passed. The version is the project's, in
# CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/test.sh

dist="$PWD/dist"
rm -rf "$dist"
mkdir -p "$dist"
(cd build/native && cpack -G "TGZ;DEB" -B "$dist")
(cd build/win32 && cpack -G ZIP -B "$dist")
rm -rf "$dist/_CPack_Packages"
(cd "$dist" && sha256sum -- *.zip *.tar.gz *.deb > SHA256SUMS && cat SHA256SUMS)
echo "release packages in dist/:"
ls -l "$dist"
