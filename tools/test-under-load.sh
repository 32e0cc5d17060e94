#!/usr/bin/env bash
# Runs every test of a built tree beside twice as many busy processes as the machine has
# cores, as on a loaded workstation or CI runner: a case that passes only on an idle
# machine fails here. The busy processes are ended on every exit (success, failure,
# Ctrl+C, SIGTERM).
#
# usage: tools/test-under-load.sh [ctest option...]
# BUILD_DIR (default: build) names the built tree; BUSY (default: 2 x nproc) the number of
# busy processes. Extra options go to ctest (e.g. -R '^comm\.' or -L busy-machine).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
cores=$(nproc)
busy=${BUSY:-$((2 * cores))}
[ -f "$build_dir/CTestTestfile.cmake" ] || {
  echo "test-under-load: no built tree in $build_dir (bash tools/build.sh)" >&2
  exit 2
}

busy_pids=()
ctest_pid=
stop_busy() {
  local p
  # Interrupted: the tests end too (ctest ends the case it runs).
  if [ -n "$ctest_pid" ]; then
    kill "$ctest_pid" 2>/dev/null || true
    wait "$ctest_pid" 2>/dev/null || true
  fi
  for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${busy_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  busy_pids=()
}
trap stop_busy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

for ((i = 0; i < busy; i++)); do
  # A process of its own that only spins (bash builtins: no child to leave behind).
  bash -c 'while :; do :; done' &
  busy_pids+=($!)
done
echo "test-under-load: $busy busy processes beside the tests on $cores cores"

export QT_QPA_PLATFORM=offscreen
start=$(date +%s)
status=0
# In the background, so that a signal to this script is handled at once, not after the run.
ctest --test-dir "$build_dir" --output-on-failure -j"$cores" "$@" &
ctest_pid=$!
wait "$ctest_pid" || status=$?
ctest_pid=
end=$(date +%s)
read -r load1 load5 load15 _ </proc/loadavg
echo "test-under-load: ctest ended with $status after $(((end - start) / 60)) min $(((end - start) % 60)) s;" \
  "load average at the end $load1 $load5 $load15"
exit "$status"
