#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a fresh temporary prefix and checks what lands there; with
# "package" it makes the Debian package instead and checks that. Validators run where
# they are installed and are skipped (with a note) where not.
#   check_install.sh install|package BUILD_DIR VERSION UI(ON|OFF)
set -euo pipefail
mode=$1 build=$2 version=$3 ui=$4
id=de.nordquell.mantelix
work=$(mktemp -d "${TMPDIR:-/tmp}/mantelix-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
need() { [ -e "$1" ] || fail "missing ${1#"$root"/}"; }
validator() { command -v "$1" >/dev/null || { echo "note: $1 is not installed, not run"; return 1; }; }

if [ "$mode" = install ]; then
  root=$work/prefix
  cmake --install "$build" --prefix "$root" >/dev/null
else
  # Nobody's address is made up: without a maintainer cpack refuses (unless the build
  # was configured with one), and with one from Debian's variables the package names it.
  makepkg() { (cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" "$@"); }
  if ! grep -q '^MANTELIX_PACKAGE_MAINTAINER:STRING=.' "$build/CMakeCache.txt"; then
    refused=$(env -u DEBFULLNAME -u DEBEMAIL -u NAME -u EMAIL bash -c "$(declare -f makepkg); work=$work build=$build; makepkg" 2>&1) &&
      fail "a package was made without a maintainer"
    grep -q "needs a maintainer" <<<"$refused" || fail "cpack without a maintainer said: $refused"
  fi
  maintainer="Paketprobe <paketprobe@example.org>"
  DEBFULLNAME="Paketprobe" DEBEMAIL="paketprobe@example.org" makepkg >/dev/null
  deb=$(ls "$work"/out/mantelix_"$version"_*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || { echo "FAIL: no package mantelix_${version}_*.deb" >&2; exit 1; }
  fields=$(dpkg-deb --field "$deb" Package Version Depends Maintainer)
  echo "$fields"
  grep -q "^Version: $version$" <<<"$fields" || fail "package version is not $version"
  grep -qxF "Maintainer: $maintainer" <<<"$fields" || fail "the maintainer is not the one DEBFULLNAME and DEBEMAIL name"
  depends=$(dpkg-deb --field "$deb" Depends)
  [ "$ui" = ON ] && ! grep -q "libqt6widgets6" <<<"$depends" && fail "Depends lacks the Qt libraries: $depends"
  # Every package it depends on must be one this system's package sources offer.
  for dep in $(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/|.*//' | tr -d ' '); do
    apt-cache show "$dep" >/dev/null 2>&1 || fail "no package source offers $dep"
  done
  dpkg-deb --extract "$deb" "$work/root"
  root=$work/root/usr
  need "$root/share/doc/mantelix/copyright"
  need "$root/share/doc/mantelix/changelog.gz"
  zcat "$root/share/doc/mantelix/changelog.gz" | head -1 | grep -q "^mantelix ($version) " ||
    fail "the changelog's first entry is not version $version"
  zcat "$root/share/doc/mantelix/changelog.gz" | grep -qF -- " -- $maintainer  " ||
    fail "the changelog is not signed by the maintainer"
  # Debian's own checks, every tag down to the pedantic ones; errors and warnings fail.
  # Lintian's checks of a source package (debian/ folder, .dsc) have nothing to read here.
  if validator lintian; then
    # Its scratch files go into the work folder, which goes at the end.
    mkdir -p "$work/lintian-tmp"
    report=$(TMPDIR=$work/lintian-tmp lintian --pedantic --info --display-info "$deb" 2>&1 |
      grep -v "running with root privileges") || true
    [ -z "$report" ] || echo "$report"
    ! grep -q "^[EW]: " <<<"$report" || fail "lintian reports errors or warnings"
  fi
fi

need "$root/bin/mantelix-cli"
need "$root/share/man/man1/mantelix-cli.1.gz"
need "$root/share/man/man1/mantelix.1.gz"
need "$root/share/doc/mantelix/copyright"
need "$root/share/bash-completion/completions/mantelix-cli"
leftovers=$(find "$root" -name '*test*' -o -name 'mantelix-screenshots' -o -name 'mantelix-icons' -o -name '*.a')
[ -z "$leftovers" ] || fail "build tools or tests installed: $leftovers"

# The programs run from where they landed and name this version.
"$root/bin/mantelix-cli" --help >/dev/null || fail "mantelix-cli --help failed"
if "$root/bin/mantelix-cli" --help | grep -q -- --version; then
  "$root/bin/mantelix-cli" --version | grep -q "$version" || fail "mantelix-cli --version does not say $version"
fi
for page in "$root"/share/man/man1/*.1.gz; do
  zcat "$page" | grep -q "$version" || fail "$(basename "$page") does not name version $version"
  if command -v groff >/dev/null; then
    warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1) || true
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  fi
done
bash -n "$root/share/bash-completion/completions/mantelix-cli" || fail "completion is no valid bash"
# The completion offers the commands and the options of a command (bash-completion's
# helpers stubbed where it is not installed).
complete_line() {
  bash -c '
    if [ -r /usr/share/bash-completion/bash_completion ]; then
      source /usr/share/bash-completion/bash_completion
    else
      _init_completion() { words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; cur=${words[cword]}; prev=${words[cword-1]}; }
      _filedir() { :; }
    fi
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _mantelix_cli; echo "${COMPREPLY[*]}"' _ "$root/share/bash-completion/completions/mantelix-cli" "$@"
}
offered=$(complete_line mantelix-cli en)
[ "$offered" = encrypt ] || fail "completion of \"en\" gave \"$offered\""
offered=$(complete_line mantelix-cli decrypt --no)
[ "$offered" = --no-backup ] || fail "completion of \"decrypt --no\" gave \"$offered\""

if [ "$ui" = ON ]; then
  need "$root/bin/mantelix"
  desktop=$root/share/applications/$id.desktop
  metainfo=$root/share/metainfo/$id.metainfo.xml
  need "$desktop"
  need "$metainfo"
  for size in 16 22 24 32 48 64 128 256 512; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
    need "$png"
    if [ -e "$png" ]; then
      # Width and height from the PNG header.
      read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
      [ "$w $h" = "$size $size" ] || fail "$size icon is ${w}x$h"
    fi
  done
  svg=$root/share/icons/hicolor/scalable/apps/$id.svg
  need "$svg"
  [ -e "$svg" ] && ! grep -q "<svg" "$svg" && fail "the scalable icon is no SVG"
  grep -q "^Icon=$id$" "$desktop" || fail "the desktop entry names another icon"
  grep -q "^Exec=mantelix %f$" "$desktop" || fail "the desktop entry starts something else"
  grep -q "^StartupWMClass=mantelix$" "$desktop" || fail "the desktop entry names another window class"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo does not list release $version"
  grep -q "<project_license>MIT</project_license>" "$metainfo" || fail "metainfo names no licence"
  if validator desktop-file-validate; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
  fi
  if validator appstreamcli; then
    appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
  fi
  # The project type: the database built from it knows the glob, and a file named
  # otherwise by its first bytes.
  mime=$root/share/mime/packages/$id.xml
  need "$mime"
  grep -q "^MimeType=application/x-mantelix-project;$" "$desktop" || fail "the desktop entry opens no projects"
  if validator update-mime-database; then
    mkdir -p "$work/share/mime/packages"
    cp "$mime" "$work/share/mime/packages/"
    out=$(XDG_DATA_DIRS=$work/share update-mime-database "$work/share/mime" 2>&1) || fail "update-mime-database: $out"
    [ -z "$out" ] || fail "update-mime-database: $out"
    grep -q "application/x-mantelix-project:\*\.mtx" "$work/share/mime/globs2" || fail "no glob for *.mtx"
    grep -aq "MantelixWriter 1.0" "$work/share/mime/magic" || fail "no magic for projects"
  fi
fi

# A plain install refreshes the desktop's databases of its prefix; a package leaves that
# to the system's triggers and holds no database of its own.
if [ "$mode" = install ]; then
  if command -v update-mime-database >/dev/null; then
    grep -q "application/x-mantelix-project:\*\.mtx" "$root/share/mime/globs2" 2>/dev/null ||
      fail "the install did not refresh the MIME database of its prefix"
  fi
  if command -v update-desktop-database >/dev/null; then
    grep -q "^application/x-mantelix-project=$id.desktop;" "$root/share/applications/mimeinfo.cache" 2>/dev/null ||
      fail "the install did not refresh the desktop database of its prefix"
  fi
else
  for cache in "$root/share/mime/mime.cache" "$root/share/applications/mimeinfo.cache"; do
    [ -e "$cache" ] && fail "the package holds ${cache#"$root"/}"
  done
fi

[ "$failures" -eq 0 ] || { echo "$failures problem(s) in the $mode" >&2; exit 1; }
echo "the $mode holds everything"
