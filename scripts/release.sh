#!/usr/bin/env bash
# Makes the release packages in dist/, with their checksums in
# dist/SHA256SUMS:
#   velt-VERSION-win32.zip                  velt.dll, velt-host.exe, velt.h,
#                                           velt.def, velt.lib, libvelt.dll.a,
#                                           the reference, samples, licences
#   velt-VERSION-Linux-x86_64-glibcX.Y.tar.gz  libvelt.so, velt-host, header,
#                                           CMake and pkg-config files, ...
#   libvelt2_, libvelt-dev_, velt-host_VERSION_amd64.deb
#   velt-VERSION-source.tar.gz              the commit's tree (git archive)
#   velt-VERSION-py3-none-linux_x86_64.whl  the Python package, carrying
#                                           the release's libvelt.so
#
# Every test runs first (scripts/test.sh: both builds, velt.dll under Wine,
# the sanitizers and the fuzz targets), so a package is only made of what
# passed. The Linux packages are built against the C library of a Debian 11
# system (made here with debootstrap from the archive this machine's apt
# uses, in build/debian11 or $VELT_DEBIAN11_ROOT), so that they run on
# Debian 11 and every later system; the packages are then checked as their
# users take them: lintian on the Debian packages, and the archive and the
# packages in that Debian 11 system and in a fresh Debian 12 one
# (build/debian12 or $VELT_DEBIAN12_ROOT), with
# tests/packages/check_linux_release.sh.
# Needs root (or sudo) for debootstrap and chroot. The version is the
# project's, in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
version="$(sed -n 's/^project(velt VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
dist="$PWD/dist"
old_root="${VELT_DEBIAN11_ROOT:-$PWD/build/debian11}"
new_root="${VELT_DEBIAN12_ROOT:-$PWD/build/debian12}"

# The source archive is the commit's tree, so the commit is the release.
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: the checkout has changes that are not committed; a release is made of a commit" >&2
  exit 1
fi

# --- What the release checks need beyond scripts/bootstrap.sh ---------------
release_tools() {
  local need=() p
  for p in debootstrap lintian; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
  done
  if [ "${#need[@]}" -gt 0 ]; then
    $SUDO apt-get update -q </dev/null
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
      "${need[@]}" </dev/null
  fi
}

# --- The Debian 11 system ----------------------------------------------------
# The archive this machine's apt takes Debian from (scripts/apt-archive.sh).
. scripts/apt-archive.sh

# make_root ROOT SUITE: a minimal Debian system of SUITE in ROOT, with its
# compiler, C library headers, libcsv, zlib and pkg-config (build/debian11 is also
# the sysroot of the Linux release build). Made once; the absolute links in
# its library folders are made relative, so that a linker reading it as a
# sysroot stays inside it.
make_root() {
  local root="$1" suite="$2"
  if [ -f "$root/.velt-complete" ]; then
    return
  fi
  local archive
  archive="$(apt_archive_uri)" || return 1
  echo "Making a Debian $suite system in $root from $archive"
  mkdir -p "$(dirname "$root")"
  $SUDO rm -rf "$root.partial"
  $SUDO debootstrap --variant=minbase --include=gcc,libc6-dev,libcsv-dev,zlib1g-dev,pkg-config \
    "$suite" "$root.partial" "$archive" >"$root.log" 2>&1 || {
    tail -n 20 "$root.log" >&2
    return 1
  }
  local link target
  while IFS= read -r -d '' link; do
    target="$(readlink "$link")"
    $SUDO ln -sfnr "$root.partial$target" "$link"
  done < <(find "$root.partial/usr/lib" "$root.partial/usr/lib64" -type l -lname '/*' -print0 2>/dev/null)
  $SUDO touch "$root.partial/.velt-complete"
  $SUDO rm -rf "$root"
  $SUDO mv "$root.partial" "$root"
}

make_roots() {
  make_root "$old_root" bullseye
  make_root "$new_root" bookworm
}

# --- Steps ---------------------------------------------------------------------
# The Linux release build: the native sources against Debian 11's C library,
# for /usr (the Debian packages' prefix, and the archive's layout), with the
# native tests run on what it built. Those of installing and packaging run
# on the packages below.
build_linux() {
  cmake -S . -B build/linux-release --toolchain cmake/linux-sysroot.cmake \
    -DVELT_SYSROOT="$old_root" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
  cmake --build build/linux-release -j "$(nproc)"
  (cd build/linux-release &&
    ctest -j 8 --output-on-failure -E '^(install\.|package\.)')
}

package_windows() {
  (cd build/win32 && cpack -G ZIP -B "$dist")
}

package_linux() {
  (cd build/linux-release && cpack -G "TGZ;DEB" -B "$dist")
}

package_source() {
  git archive --format=tar.gz --prefix="velt-$version/" -o "$dist/velt-$version-source.tar.gz" HEAD
}

# The wheel, offline: pip of a throwaway environment builds it with Debian's
# setuptools and wheel, around the Linux release's libvelt.so (which runs
# where the Linux packages run).
package_wheel() {
  local wheel_env
  wheel_env="$(mktemp -d)"
  /usr/bin/python3 -m venv --system-site-packages "$wheel_env"
  VELT_LIBRARY="$PWD/build/linux-release/bin/libvelt.so" PIP_NO_INDEX=1 \
    PIP_DISABLE_PIP_VERSION_CHECK=1 \
    "$wheel_env/bin/pip" wheel --no-build-isolation --no-deps -q -w "$dist" ./python
  rm -rf "$wheel_env"
}

check_packages() {
  echo "lintian on the Debian packages:"
  lintian --fail-on error,warning --info --display-info "$dist"/*.deb
  echo "lintian: no error and no warning"
  local tarball
  tarball="$(ls "$dist"/velt-"$version"-Linux-*.tar.gz)"
  build/native/bin/velt-host screen samples/market -f samples/averages.velt --csv >"$dist/.screen.csv"
  local root
  for root in "$old_root" "$new_root"; do
    $SUDO tests/packages/check_linux_release.sh "$root" "$tarball" "$dist/.screen.csv" "$dist"/*.deb
  done
  rm -f "$dist/.screen.csv"
}

checksums() {
  (cd "$dist" && sha256sum -- * >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS &&
    sha256sum --check --quiet SHA256SUMS && cat SHA256SUMS)
}

# --- The release ---------------------------------------------------------------
release_tools
# The Debian systems are made while the tests run.
make_roots &
roots_job=$!
scripts/test.sh
wait "$roots_job"
build_linux

rm -rf "$dist"
mkdir -p "$dist"
package_windows
package_linux
package_source
package_wheel
rm -rf "$dist/_CPack_Packages"
check_packages
checksums
echo "release packages in dist/:"
ls -l "$dist"
