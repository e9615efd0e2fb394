#!/usr/bin/env bash
# A clean Debian system in a folder, to try the set-up as a new machine has
# it: debootstrap's minimal base (no compilers, no `file`, no Python) from the
# archive this machine's apt already uses (see scripts/apt-archive.sh), and
# a way to run a command in it with /proc, /sys, /dev, /dev/pts and /dev/shm
# mounted. As root (or with sudo); installs debootstrap when it is missing.
# What the machine's network needs, it shares with the system in the folder:
# its name servers (/etc/resolv.conf) and the certificate authorities it
# trusts locally (/usr/local/share/ca-certificates, which Debian's
# ca-certificates adds to the system's list once installed).
#
#   scripts/chroot.sh make bookworm /work/chroots/bookworm
#   git clone --branch main . /work/chroots/bookworm/root/velt
#   scripts/chroot.sh run /work/chroots/bookworm bash -c 'cd /root/velt && scripts/main.sh'
#
# `run` unmounts what it mounted when the command ends, and passes on its
# exit status. The folder is better kept outside the repository.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/apt-archive.sh"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

usage() {
  echo "usage: $0 make SUITE DIR | run DIR COMMAND [ARG...]" >&2
  exit 2
}

make_chroot() {
  local suite="$1" dir="$2" archive
  if ! command -v debootstrap >/dev/null 2>&1; then
    $SUDO apt-get update -q -o DPkg::Lock::Timeout=600 </dev/null >/dev/null
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
      -o DPkg::Lock::Timeout=600 debootstrap </dev/null
  fi
  archive="$(apt_archive_uri)"
  $SUDO mkdir -p "$dir"
  $SUDO debootstrap --variant=minbase "$suite" "$dir" "$archive"
}

mounted=()

run_in_chroot() {
  local dir="$1"
  shift
  cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
      $SUDO umount -l "${mounted[i]}" 2>/dev/null || true
    done
  }
  trap cleanup EXIT
  mount_one() { # mount_one TARGET ARGS...
    local target="$dir$1"
    shift
    $SUDO mkdir -p "$target"
    if ! mountpoint -q "$target"; then
      $SUDO mount "$@" "$target"
      mounted+=("$target")
    fi
  }
  mount_one /proc -t proc proc
  mount_one /sys -t sysfs sysfs
  mount_one /dev --bind /dev
  mount_one /dev/pts --bind /dev/pts
  mount_one /dev/shm -t tmpfs -o mode=1777 shm
  $SUDO cp -L /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    $SUDO mkdir -p "$dir/usr/local/share/ca-certificates"
    $SUDO cp /usr/local/share/ca-certificates/*.crt "$dir/usr/local/share/ca-certificates/"
    if [ -x "$dir/usr/sbin/update-ca-certificates" ]; then
      $SUDO chroot "$dir" /usr/sbin/update-ca-certificates >/dev/null 2>&1 || true
    fi
  fi
  local status=0
  $SUDO env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    chroot "$dir" "$@" || status=$?
  return "$status"
}

[ $# -ge 1 ] || usage
case "$1" in
  make)
    [ $# -eq 3 ] || usage
    make_chroot "$2" "$3"
    ;;
  run)
    [ $# -ge 3 ] || usage
    dir="$2"
    shift 2
    run_in_chroot "$dir" "$@"
    ;;
  *) usage ;;
esac
