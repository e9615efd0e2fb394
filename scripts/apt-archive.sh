#!/usr/bin/env bash
# The package archive this machine's apt already uses, for the set-up steps
# that need more of it than its binary packages: `apt-get source` (Debian's
# source packages of libcsv and Google Benchmark) and debootstrap (a clean
# system to try the set-up in). Nothing here names an archive: apt itself
# reads its sources (/etc/apt/sources.list and /etc/apt/sources.list.d/, in
# either format), and the entry chosen is the `deb` one of the release the
# machine runs (bookworm, not bookworm-updates or bookworm-security).
#
# Sourced by the other scripts; run by hand it prints the archive's address:
#
#   $ scripts/apt-archive.sh
#   http://deb.example.org/debian/
#
# or with --deb-src the source-package entry that apt_add_deb_src writes.

# The release the machine runs, as apt names it (bookworm).
apt_codename() { (. /etc/os-release && echo "$VERSION_CODENAME"); }

# "URI SOURCESENTRY" of the machine's `deb` entry for its own release with a
# main component, where SOURCESENTRY is FILE:N (the Nth stanza of a .sources
# file, or line N of a one-line list); of several (another vendor's archive
# may name its suite after the release too), the first whose Release file
# says Debian. Fails with a reason when there is none.
apt_archive_entry() {
  local codename entry
  codename="$(apt_codename)"
  # Entries whose Release file apt has not fetched yet are listed only
  # without what it says.
  entry="$({
    apt-get indextargets \
      --format '$(TARGET_OF) $(RELEASE) $(COMPONENT) $(REPO_URI) $(SOURCESENTRY) $(ORIGIN)'
    apt-get indextargets --no-release-info \
      --format '$(TARGET_OF) $(RELEASE) $(COMPONENT) $(REPO_URI) $(SOURCESENTRY) -'
  } | awk -v r="$codename" '
      $1 == "deb" && $2 == r && $3 == "main" {
        if ($6 == "Debian") { print $4, $5; found = 1; exit }
        if (first == "") first = $4 " " $5
      }
      END { if (!found && first != "") print first }')"
  if [ -z "$entry" ]; then
    echo "apt-archive: no 'deb' entry for $codename in this machine's apt sources" >&2
    return 1
  fi
  echo "$entry"
}

# The archive's address (URIs of that entry).
apt_archive_uri() {
  local entry
  entry="$(apt_archive_entry)" || return 1
  echo "${entry%% *}"
}

# The `deb-src` twin of that entry, on standard output: the same stanza or
# line (address, suites, components, keys and options as the machine has
# them) with its type changed, and the comments left out.
apt_deb_src_entry() {
  local entry where file n
  entry="$(apt_archive_entry)" || return 1
  where="${entry#* }"
  file="${where%:*}"
  n="${where##*:}"
  case "$file" in
    *.sources)
      # Stanzas are separated by blank lines; N counts them from 1.
      awk -v n="$n" '
        BEGIN { k = 0; inside = 0 }
        /^[ \t]*$/ { if (inside) { inside = 0 }; next }
        /^#/ { next }
        { if (!inside) { inside = 1; k++ } }
        k == n && tolower($1) == "types:" { print "Types: deb-src"; next }
        k == n { print }
      ' "$file"
      ;;
    *)
      sed -n "${n}p" "$file" | sed -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/'
      ;;
  esac
}

# Writes that entry as /etc/apt/sources.list.d/velt-deb-src.sources (or
# .list, after the form of the machine's entry) and updates apt's lists.
apt_add_deb_src() {
  local sudo="" entry file src
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  entry="$(apt_archive_entry)" || return 1
  file="${entry#* }"
  file="${file%:*}"
  src="$(apt_deb_src_entry)" || return 1
  $sudo rm -f /etc/apt/sources.list.d/velt-deb-src.sources /etc/apt/sources.list.d/velt-deb-src.list
  case "$file" in
    *.sources) echo "$src" | $sudo tee /etc/apt/sources.list.d/velt-deb-src.sources >/dev/null ;;
    *) echo "$src" | $sudo tee /etc/apt/sources.list.d/velt-deb-src.list >/dev/null ;;
  esac
  $sudo apt-get update -q -o DPkg::Lock::Timeout=600 </dev/null >/dev/null
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}" in
    --deb-src) apt_deb_src_entry ;;
    "") apt_archive_uri ;;
    *)
      echo "usage: $0 [--deb-src]" >&2
      exit 2
      ;;
  esac
fi
