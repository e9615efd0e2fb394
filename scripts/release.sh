#!/usr/bin/env bash
# Makes the release packages in dist/: velt-VERSION-win32.zip (velt.dll,
# velt-host.exe, velt.h, velt.def, the reference, the samples, SHA256SUMS),
# velt-VERSION-Linux-x86_64.tar.gz, velt_VERSION_amd64.deb and the Python
# package's wheel (velt-VERSION-py3-none-linux_x86_64.whl, carrying
# libvelt.so), with their checksums in dist/SHA256SUMS. Every test runs
# first (scripts/test.sh: both builds, velt.dll under Wine, the sanitizers
# and the fuzz targets), so a package is only made of what passed. The
# version is the project's, in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/test.sh

dist="$PWD/dist"
rm -rf "$dist"
mkdir -p "$dist"
(cd build/native && cpack -G "TGZ;DEB" -B "$dist")
(cd build/win32 && cpack -G ZIP -B "$dist")
rm -rf "$dist/_CPack_Packages"
# The wheel, offline: pip of a throwaway environment builds it with Debian's
# setuptools and wheel.
wheel_env="$(mktemp -d)"
/usr/bin/python3 -m venv --system-site-packages "$wheel_env"
VELT_LIBRARY="$PWD/build/native/bin/libvelt.so" PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
  "$wheel_env/bin/pip" wheel --no-build-isolation --no-deps -q -w "$dist" ./python
rm -rf "$wheel_env"
(cd "$dist" && sha256sum -- *.zip *.tar.gz *.deb *.whl > SHA256SUMS && cat SHA256SUMS)
echo "release packages in dist/:"
ls -l "$dist"
