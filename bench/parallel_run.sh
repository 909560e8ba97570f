#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-process runs of `mantelix-cli encrypt` over a site of many pages, one page at a
# time against several at once, each on a fresh copy of the site; prints the median
# times, their ratio and the peak memory per worker. The site lies under $TMPDIR: on a
# disk the flushes decide, on a RAM disk (TMPDIR=/dev/shm) the program's own work does.
#   bench/parallel_run.sh [BUILD_DIR] [PAGES] [JOBS]      (default: build 10000 8)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
pages="${2:-10000}"
jobs="${3:-8}"
cli="$build/cli/mantelix-cli"

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/site"
# 50 KiB pages of HTML-like lines, each page a little different.
line='  <p class="teaser">Opening hours: Monday to Friday, 9 to 18 &amp; <a href="/contact.html">by appointment</a>.</p>'
# Whole lines: a page cut inside a tag is named by the run, which then ends with status 1.
(yes "$line" || true) | head -c $((50 * 1024)) | sed '$d' >"$dir/page"
for ((i = 0; i < pages; i++)); do
  { echo "<!DOCTYPE html><!-- $i -->"; cat "$dir/page"; } >"$dir/site/page$i.html"
done

run() { # jobs -> seconds
  rm -rf "$dir/run"
  cp -a "$dir/site" "$dir/run"
  sync
  local start end
  start=$(date +%s.%N)
  "$cli" encrypt --no-backup -r -j "$1" "$dir/run" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

one=() several=()
for _ in 1 2 3; do
  one+=("$(run 1)")
  several+=("$(run "$jobs")")
done
t1="$(median "${one[@]}")"
tn="$(median "${several[@]}")"
echo "pages: $pages of 50 KiB, --no-backup"
echo "-j 1: ${t1} s (median of 3)"
echo "-j $jobs: ${tn} s (median of 3)"
echo "speed-up: $(awk -v a="$t1" -v b="$tn" 'BEGIN { printf "%.2f", a / b }') x"
rm -rf "$dir/run"
cp -a "$dir/site" "$dir/run"
peak_kib="$("$build/bench/bench_maxrss" "$cli" encrypt --no-backup -j "$jobs" -r "$dir/run" 2>/dev/null)"
echo "peak memory with -j $jobs: $peak_kib KiB, $(awk -v k="$peak_kib" -v j="$jobs" 'BEGIN { printf "%.2f", k / 1024 / j }') MiB per worker"
