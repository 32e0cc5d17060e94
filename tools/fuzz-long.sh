#!/usr/bin/env bash
# Runs every libFuzzer target for a given time, several at once, and prints the inputs
# each one ran and its rate per minute. Crashes, leaks and time-outs are kept in
# <build-dir>/fuzz-crashes and make the script fail.
#
# usage: tools/fuzz-long.sh [seconds per target, default 600] [build-dir]
#   FUZZ_JOBS=n targets at once (default: the number of cores); FUZZ_FILTER=regex as
#   for run-fuzz.sh; FUZZ_CORPUS=dir keeps each target's corpus in dir/<target>.
set -euo pipefail

seconds="${1:-600}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${2:-$root/build-fuzz}")"
jobs="${FUZZ_JOBS:-$(nproc)}"

mapfile -t exes < <(FUZZ_BUILD_ONLY=1 FUZZ_BUILD_JOBS="${FUZZ_BUILD_JOBS:-$jobs}" bash "$root/tools/run-fuzz.sh" 0 "$build")
if [ ${#exes[@]} -eq 0 ]; then
  echo "fuzz-long: no fuzz targets"
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
corpus_root="${FUZZ_CORPUS:-$work/corpus}"

run_one() {
  local exe="$1" t
  t="$(basename "$exe")"
  mkdir -p "$corpus_root/$t" "$work/$t"
  if (cd "$work/$t" && QT_QPA_PLATFORM=offscreen "$exe" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "$corpus_root/$t" >"$work/$t.log" 2>&1); then
    echo ok >"$work/$t.result"
  else
    echo failed >"$work/$t.result"
    mkdir -p "$build/fuzz-crashes"
    cp "$work/$t"/crash-* "$work/$t"/leak-* "$work/$t"/timeout-* "$build/fuzz-crashes/" 2>/dev/null || true
  fi
}
export -f run_one
export seconds work corpus_root build

echo "fuzz-long: ${#exes[@]} targets, ${seconds}s each, $jobs at once"
printf '%s\n' "${exes[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}

failed=0
printf '%-32s %12s %14s  %s\n' target inputs inputs/min result
for exe in "${exes[@]}"; do
  t="$(basename "$exe")"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -n 1)"
  secs="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/$t.log" | tail -n 1)"
  [ -n "$secs" ] && [ "$secs" -gt 0 ] || secs="$seconds"
  result="$(cat "$work/$t.result" 2>/dev/null || echo failed)"
  [ "$result" = ok ] || failed=$((failed + 1))
  printf '%-32s %12s %14s  %s\n' "$t" "${runs:-?}" "$(( ${runs:-0} * 60 / secs ))" "$result"
  if [ "$result" != ok ]; then
    tail -n 20 "$work/$t.log" | sed 's/^/    /'
  fi
done
[ "$failed" -eq 0 ] || { echo "fuzz-long: $failed targets failed"; exit 1; }
