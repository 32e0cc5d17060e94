#!/usr/bin/env bash
# The threaded tests under ThreadSanitizer: the communication layer, the online tools,
# Korvel's application and the road tests (Korvel's main window against the controller
# double program), plus the posted-message cases of the platform.
#
# usage: tools/tsan-run.sh [ctest options...]       e.g. tools/tsan-run.sh -R 'comm\.'
#
# Configures a build folder of its own with KORVEL_TSAN (TSAN_BUILD_DIR, default
# build-tsan beside the sources; every object is compiled again there), builds only the
# test executables it runs with TSAN_JOBS parallel jobs (default 3) and runs their cases
# with the offscreen platform, TSAN_JOBS at a time, starting no case while the machine's
# load is above TSAN_LOAD (default 12). The suppressions (tools/tsan.supp) reach every
# case and every program a case starts. Each report is kept as a file in
# <build>/tsan-reports (report.<pid>: the tests and the programs they start alike); the
# run ends non-zero when a case failed or any race was reported. Before the cases,
# tools/tsan-probe-check.sh runs the deliberate races of tools/tsan-probe.cpp under the
# same suppressions: the run stops when one of this program's own races goes unreported
# (a suppression would hide it) or a library's race a rule stands for shows. At the end
# the run lists how often each rule matched, over every process, so that a rule that
# begins to match this program's code shows.
#
# Qt's event queue is invisible to the sanitizer (the system's Qt is not instrumented):
# platform/MessageEvent.cpp marks a posted message's post and delivery for it in this
# build, so that what a worker writes before posting is ordered before what the
# receiver reads after the delivery; it marks a thread's end for the wait that sees it,
# and keeps a program started by QProcess from blinding the sanitizer to the main thread.
# Threads that Qt's core library starts itself (a pool's) and the end of every thread go
# unseen where only Qt's code runs, and a pool task of this program's marks its hand-over.
# QMutex needs no marks: Qt's own header marks its lock and unlock, contended or not.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${TSAN_JOBS:-3}
load=${TSAN_LOAD:-12}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TSAN=ON \
  -DKORVEL_BUILD_BENCH=OFF >/dev/null
targets=(tsan_probe platform_tests comm_tests online_tests app_tests compiler_tests)
# The jobs asked for, whatever the load: the compiler is not held back by the other
# users of the machine (a load limit ran one compile at a time); the cases are.
cmake --build "$build" -- -j"$jobs" "${targets[@]}"

reports=$build/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
export QT_QPA_PLATFORM=offscreen
# Without TZ glibc reads the zone again at every localtime() and mktime(), freeing and
# copying its cached name under a lock the sanitizer cannot see: a suppressed race every
# time two threads convert a time, each one a stall of the reporting thread (the
# double's answers then come late). The system's own zone, named, is read once.
export TZ=${TZ:-:/etc/localtime}
supp=$root/tools/tsan.supp
# First the deliberate races of tools/tsan-probe.cpp, under the suppressions the cases get.
bash "$root/tools/tsan-probe-check.sh" "$build/tools/tsan_probe" "$supp" "$build/tsan-probe-reports" || exit 1

# The cases append the suppressions to these options.
# Every process writes the rules it matched (print_suppressions) into its report file,
# which is then there for a process whose races were all suppressed too.
export TSAN_OPTIONS="log_path=$reports/report second_deadlock_stack=1 history_size=4 print_suppressions=1"
cases='^(platform\.MessageEvent|comm\.|online\.|app\.)|^compiler\..*(UserRoad|WindowRoad|RoadFailures|InterruptedLoads)'
status=0
ctest --test-dir "$build" -R "$cases" --output-on-failure -j"$jobs" --test-load "$load" "$@" | tee "$reports/ctest.log" || status=1

shopt -s nullglob
files=("$reports"/report.*)
raced=()
for f in "${files[@]}"; do
  grep -q '^WARNING: ThreadSanitizer' "$f" && raced+=("$f")
done
echo
echo "ThreadSanitizer: ${#raced[@]} report file(s) with races in $reports"
for f in "${raced[@]}"; do
  echo "== $f"
  grep -E '^(WARNING|SUMMARY): ThreadSanitizer' "$f" || true
done
# How often each rule matched, summed over every process, and in how many processes; a
# rule of the file that never matched is listed with 0 (called_from_lib rules are applied
# as their library loads and count no matches).
echo
echo "ThreadSanitizer: suppressions matched (times, processes, rule):"
{
  grep -v -e '^#' -e '^[[:space:]]*$' "$supp" | sed 's/^/0 /'
  cat "${files[@]}" /dev/null | grep -E '^[0-9]+ [a-z_]+:' || true
} | awk '{ rule = $2; times[rule] += $1; if ($1 > 0) procs[rule]++ }
         END { for (r in times) printf "%12d %6d  %s\n", times[r], procs[r], r }' | sort -k3
[ ${#raced[@]} -eq 0 ] || status=1
exit $status
