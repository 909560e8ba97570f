#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory of `mantelix-cli encrypt` (with backups) on one file of each given size,
# made in a temporary folder and removed afterwards. Fails when a peak reaches the
# limit, 8 MiB.
#   bench/peak_memory.sh [BUILD_DIR] [SIZE_MIB...]     (default: build 1 1024)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 1024)
limit_kib=$((8 * 1024))

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

status=0
printf '%-12s %s\n' "file" "peak memory of mantelix-cli encrypt"
for mib in "${sizes[@]}"; do
  rm -rf "$dir"/*
  page="$dir/site.html"
  # HTML-like lines; the content does not change what the encoder keeps in memory.
  (yes '  <p class="teaser">Opening hours: Monday to Friday, 9 to 18 &amp; <a href="/contact.html">by appointment</a>.</p>' ||
    true) | head -c "$((mib * 1024 * 1024))" | sed '$d' >"$page" # whole lines: a page cut inside a tag is named
  peak_kib="$(TMPDIR="$dir" "$build/bench/bench_maxrss" "$build/cli/mantelix-cli" encrypt "$page" 2>/dev/null)"
  if [ ! -s "$dir/site.~html" ]; then
    echo "mantelix-cli encrypt failed on $mib MiB" >&2
    exit 1
  fi
  printf '%-12s %d KiB (%.1f MiB)\n' "$mib MiB" "$peak_kib" "$(echo "$peak_kib" | awk '{print $1 / 1024}')"
  if [ "$peak_kib" -ge "$limit_kib" ]; then
    echo "  over the limit of $limit_kib KiB" >&2
    status=1
  fi
done
exit $status
