#!/usr/bin/env bash
# The Linux release on a Debian system, as its users take it: ROOT is that
# system (a root folder entered with chroot, so this runs as root; the
# release checks give it Debian 11, the oldest the release is made for, and
# Debian 12), TARBALL the Linux archive, SCREEN the screen of the archive's
# samples as the tested native build prints it, then the Debian packages.
#
#   tests/packages/check_linux_release.sh ROOT TARBALL SCREEN DEB...
#
# On this machine first: every ELF file of the archive asks for no symbol
# newer than ROOT's C library has, and none of the C++ run time. Then in
# ROOT: the unpacked archive's velt-host --version and the screen (the same
# bytes), and a C program built there by ROOT's own compiler against the
# archive through pkg-config, run; then the packages installed with dpkg,
# velt-host and a C program built against /usr run, and the packages
# purged, leaving none of their files and no libvelt in the loader's cache.
set -euo pipefail
root="$(cd "$1" && pwd)"
tarball="$2"
screen="$3"
shift 3
debs=("$@")
here="$(cd "$(dirname "$0")" && pwd)"
consumer="$here/../install/consumer/consumer.c"

fail() {
  echo "check_linux_release: $*" >&2
  exit 1
}

glibc_have="$(chroot "$root" /usr/bin/ldd --version | sed -n 1p | grep -oE '[0-9]+\.[0-9]+$')"
[ -n "$glibc_have" ] || fail "cannot tell the C library's version in $root"
work=/tmp/velt-release-check
rm -rf "$root$work"
mkdir -p "$root$work"
tar -xzf "$tarball" -C "$root$work"
top="$(tar -tzf "$tarball" | sed -n 1p | cut -d/ -f1)"
archive="$work/$top"

# The symbol versions, read with objdump on this machine.
while IFS= read -r -d '' file; do
  if ! head -c 4 "$file" | grep -q 'ELF'; then continue; fi
  versions="$(objdump -T "$file" | grep -oE '\((GLIBC|GLIBCXX|CXXABI)_[0-9.]+\)' | tr -d '()' | sort -u)"
  if grep -qE '^(GLIBCXX|CXXABI)_' <<<"$versions"; then
    fail "${file#"$root"} asks for the C++ run time: $(grep -E '^(GLIBCXX|CXXABI)_' <<<"$versions" | tr '\n' ' ')"
  fi
  newest="$(sed -n 's/^GLIBC_//p' <<<"$versions" | sort -V | tail -n1)"
  if [ -n "$newest" ] && [ "$(printf '%s\n%s\n' "$newest" "$glibc_have" | sort -V | tail -n1)" != "$glibc_have" ]; then
    fail "${file#"$root"} asks for GLIBC_$newest, newer than $root's glibc $glibc_have"
  fi
  echo "${file#"$root$archive/"}: GLIBC_${newest:-none} at most (the system has $glibc_have)"
done < <(find "$root$archive" -type f -print0)

cp "$consumer" "$root$work/consumer.c"
for deb in "${debs[@]}"; do cp "$deb" "$root$work/"; done
mounted=""
if [ ! -e "$root/proc/self" ]; then
  mount -t proc proc "$root/proc"
  mounted=yes
fi
cleanup() {
  if [ -n "$mounted" ]; then umount "$root/proc"; fi
}
trap cleanup EXIT

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    /bin/sh -c "$1"
}
expect() { # WHAT PATTERN OUTPUT: the whole output matches the pattern
  [[ "$3" =~ $2 ]] || fail "$1 gave:
$3"
  echo "$1: $(head -n1 <<<"$3")"
}

out="$(in_root "$archive/bin/velt-host --version" 2>&1)" || fail "velt-host --version failed: $out"
expect "the archive's velt-host --version" \
  "^velt-host 2\.16\.0"$'\n'"library: $archive/lib/[^ ]*libvelt\.so\.2"$'\n'"velt 2\.16$" "$out"
in_root "cd $archive/share/doc/velt && $archive/bin/velt-host screen samples/market \
  -f samples/averages.velt --csv" > "$root$work/screen.csv" || fail "the screen failed"
cmp "$root$work/screen.csv" "$screen" || fail "the archive's screen differs from the tested build's"
echo "the archive's screen of its samples: the same $(wc -c < "$screen") bytes as the tested build's"

out="$(in_root "cd $work && export PKG_CONFIG_PATH=\$(dirname $archive/lib/*/pkgconfig/velt.pc) &&
  cc consumer.c \$(pkg-config --cflags --libs velt) -Wl,-rpath,\$(pkg-config --variable=libdir velt) \
    -o consumer-archive && ./consumer-archive" 2>&1)" || fail "the C program against the archive: $out"
expect "a C program built here against the archive" '^velt 2\.16 \(header 2\.16\.0\): 11 12 13$' "$out"

names=()
for deb in "${debs[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
out="$(in_root "cd $work && dpkg -i $(for d in "${debs[@]}"; do printf '%s ' "$(basename "$d")"; done)" 2>&1)" ||
  fail "dpkg -i of the packages failed: $out"
echo "dpkg -i ${names[*]}: installed"
out="$(in_root "velt-host --version" 2>&1)" || fail "the installed velt-host failed: $out"
expect "the installed velt-host --version" "^velt-host 2\.16\.0"$'\n'"library: /usr/lib/[^ ]*libvelt\.so\.2" "$out"
out="$(in_root "cd $work && cc consumer.c \$(pkg-config --cflags --libs velt) -o consumer-deb &&
  ./consumer-deb" 2>&1)" || fail "the C program against the packages: $out"
expect "a C program built here against the packages" '^velt 2\.16 \(header 2\.16\.0\): 11 12 13$' "$out"
out="$(in_root "dpkg --purge ${names[*]}" 2>&1)" || fail "dpkg --purge failed: $out"
left="$(in_root "ls -d /usr/include/velt.h /usr/bin/velt-host /usr/lib/*/libvelt* /usr/lib/libvelt* \
  /usr/share/doc/libvelt2 /usr/share/doc/libvelt-dev /usr/share/doc/velt-host 2>/dev/null; \
  ldconfig -p | grep libvelt" || true)"
[ -z "$left" ] || fail "the purged packages left behind: $left"
echo "dpkg --purge ${names[*]}: removed, nothing left"
rm -rf "${root:?}$work"
echo "the Linux release runs on Debian $(cat "$root/etc/debian_version") (glibc $glibc_have)"
