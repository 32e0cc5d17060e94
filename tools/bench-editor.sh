#!/usr/bin/env bash
# Runs the ladder editor benchmark as the user meets the editor: Korvel's main window with
# its port and supervisor linked to the controller double, the settings the build delivers,
# the editor opened with F9, a real X window (an X server of its own through xvfb-run) and
# input from XTest. Prints the benchmark's figures, then the README's performance rows for
# the editor (first pass and later passes, with the load average they ran at).
#   usage: tools/bench-editor.sh [build folder (build)] [passes (3)]
set -euo pipefail
build=${1:-build}
passes=${2:-3}
command -v xvfb-run >/dev/null || { echo "bench-editor: xvfb-run is missing (tools/setup.sh installs it)" >&2; exit 2; }
cmake --build "$build" --target bench_ladder_view -- -j3 >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_ladder_view" "$passes" >"$out" 2>&1 || status=$?
grep -v "propagateSizeHints" "$out" | sed '/^README rows:$/,$d'
echo
echo "README rows (measured $(date -u '+%d %B %Y %H:%M UTC'), $(nproc) CPUs):"
sed -n '/^README rows:$/,/^load average/p' "$out" | grep '^|'
exit "$status"
