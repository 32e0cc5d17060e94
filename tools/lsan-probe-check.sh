#!/usr/bin/env bash
# Checks the leak suppressions of the sanitizer build against the deliberate leaks of
# tools/lsan-probe.cpp, under the leak options the test cases get (LSAN_OPTIONS of this
# environment, which name the suppressions): every block of the program's own must be
# reported, whatever holds its only pointer; where a mode leaks only what the libraries
# leak themselves, nothing may be reported and each rule it names must have matched. And
# an undefined behaviour's report must reach the log_path of UBSAN_OPTIONS.
#
# usage: tools/lsan-probe-check.sh <lsan_probe> <work folder>
# Ends 0 when every mode gives its reports, 1 when one does not, 77 when the leak check
# cannot run on this machine (CTest then shows the check as skipped).
set -uo pipefail
probe=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
if [[ ${LSAN_OPTIONS:-} != *suppressions=* ]]; then
  echo "LSAN_OPTIONS names no suppressions: run the check with the test cases' environment" >&2
  exit 1
fi
export QT_QPA_PLATFORM=offscreen

if ! "$probe" --list >"$work/modes" 2>"$work/start.log"; then
  echo "lsan_probe does not start on this machine:"
  cat "$work/start.log"
  exit 77
fi

failed=0
while read -r mode size rules; do
  # The report goes to <work>/<mode>.<pid>; a leak no longer ends the run with an error.
  ASAN_OPTIONS="log_path=$work/$mode" LSAN_OPTIONS="$LSAN_OPTIONS:exitcode=0:print_suppressions=1" \
    "$probe" "$mode" </dev/null >/dev/null 2>"$work/$mode.stderr"
  rc=$?
  report=$(cat "$work/$mode".[0-9]* 2>/dev/null)
  if grep -q 'LeakSanitizer has encountered a fatal error\|does not work under ptrace' <<<"$report$(cat "$work/$mode.stderr")"; then
    echo "the leak check cannot run on this machine:"
    cat "$work/$mode".[0-9]* "$work/$mode.stderr" 2>/dev/null
    exit 77
  fi
  leaks=$(grep -E '^(Direct|Indirect) leak of ' <<<"$report")
  verdict=ok
  if [ $rc -ne 0 ]; then
    verdict="FAILED: ended with $rc: $(tail -n 5 "$work/$mode.stderr")"
  elif [ "$size" != - ] && ! grep -q "leak of $size byte(s) in 1 object(s)" <<<"$leaks"; then
    verdict="FAILED: its own block of $size bytes was not reported"
  elif [ "$size" = - ] && [ -n "$leaks" ]; then
    verdict="FAILED: reported $(grep -c . <<<"$leaks") leak(s) of the libraries"
  else
    IFS=, read -r -a named <<<"$rules"
    for rule in "${named[@]}"; do
      [ "$rule" = - ] && continue
      # The table of the suppressions used: count, bytes, rule (compared as it is written).
      if ! awk -v rule="$rule" '$1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ && $3 == rule { found = 1 } END { exit !found }' \
             <<<"$report"; then
        verdict="FAILED: the rule leak:$rule did not match"
        break
      fi
    done
  fi
  printf '%-13s %s\n' "$mode" "$verdict"
  [ "$verdict" = ok ] || failed=1
done <"$work/modes"

# An undefined behaviour's report reaches UBSAN_OPTIONS' log_path, not the error output
# only (the run collects every process's reports there).
UBSAN_OPTIONS="log_path=$work/undefined" "$probe" undefined </dev/null >/dev/null 2>"$work/undefined.stderr"
rc=$?
if [ $rc -ne 0 ] && grep -q 'runtime error: signed integer overflow' "$work/undefined".[0-9]* 2>/dev/null; then
  printf '%-13s ok\n' undefined
else
  printf '%-13s FAILED: ended with %d, no report in the log path (error output: %s)\n' undefined $rc \
    "$(head -c 300 "$work/undefined.stderr")"
  failed=1
fi

if [ $failed -ne 0 ]; then
  echo "the sanitizers do not give the deliberate faults of tools/lsan-probe.cpp their reports"
  echo "(reports in $work)"
  exit 1
fi
echo "every deliberate fault of tools/lsan-probe.cpp gives its reports"
