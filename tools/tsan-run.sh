#!/usr/bin/env bash
# The threaded tests under ThreadSanitizer: the communication layer, the online tools,
# Korvel's application and the road tests (Korvel's main window against the controller
# double program), plus the posted-message cases of the platform.
#
# usage: tools/tsan-run.sh [ctest options...]       e.g. tools/tsan-run.sh -R 'comm\.'
#
# Configures a build folder of its own with KORVEL_TSAN (TSAN_BUILD_DIR, default
# build-tsan beside the sources; every object is compiled again there), builds only the
# test executables it runs (TSAN_JOBS parallel jobs, default 3, held under a load of 12)
# and runs their cases with the offscreen platform. The suppressions (tools/tsan.supp)
# reach every case and every program a case starts. Each report is kept as a file in
# <build>/tsan-reports (report.<pid>: the tests and the programs they start alike); the
# run ends non-zero when a case failed or any report was written. Before the cases, the
# deliberate races of tools/tsan-probe.cpp run under the same suppressions: the run stops
# when one of them goes unreported (a suppression would hide this program's own races).
#
# Qt's event queue is invisible to the sanitizer (the system's Qt is not instrumented):
# platform/MessageEvent.cpp marks a posted message's post and delivery for it in this
# build, so that what a worker writes before posting is ordered before what the
# receiver reads after the delivery; it marks a thread's end for the wait that sees it,
# and keeps a program started by QProcess from blinding the sanitizer to the main thread.
# QMutex needs no marks: Qt's own header marks its lock and unlock, contended or not.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${TSAN_JOBS:-3}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TSAN=ON \
  -DKORVEL_BUILD_BENCH=OFF >/dev/null
targets=(tsan_probe platform_tests comm_tests online_tests app_tests compiler_tests)
cmake --build "$build" -- -j"$jobs" -l 12 "${targets[@]}"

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
# First the deliberate races of tools/tsan-probe.cpp, under the suppressions the cases get:
# each must be reported, or a suppression hides what this program's own threads do.
probes=$build/tsan-probe-reports
rm -rf "$probes"
mkdir -p "$probes"
for mode in bytearray list close; do
  TSAN_OPTIONS="log_path=$probes/$mode exitcode=0 suppressions=$supp" "$build/tools/tsan_probe" "$mode" ||
    { echo "tsan_probe $mode did not run"; exit 1; }
  if ! grep -qs '^WARNING: ThreadSanitizer: data race' "$probes/$mode".*; then
    echo "ThreadSanitizer: the deliberate race '$mode' of tools/tsan-probe.cpp went unreported;"
    echo "a suppression in $supp hides this program's own races"
    exit 1
  fi
done
echo "ThreadSanitizer: the deliberate races of tools/tsan-probe.cpp are reported"

# The cases append the suppressions to these options.
export TSAN_OPTIONS="log_path=$reports/report second_deadlock_stack=1 history_size=4"
cases='^(platform\.MessageEvent|comm\.|online\.|app\.)|^compiler\..*(UserRoad|WindowRoad|RoadFailures|InterruptedLoads)'
status=0
ctest --test-dir "$build" -R "$cases" --output-on-failure -j"$jobs" "$@" | tee "$reports/ctest.log" || status=1

shopt -s nullglob
files=("$reports"/report.*)
echo
echo "ThreadSanitizer: ${#files[@]} report file(s) in $reports"
for f in "${files[@]}"; do
  echo "== $f"
  grep -E '^(WARNING|SUMMARY): ThreadSanitizer' "$f" || true
done
[ ${#files[@]} -eq 0 ] || status=1
exit $status
