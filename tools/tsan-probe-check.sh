#!/usr/bin/env bash
# Checks the suppressions of the ThreadSanitizer run against the deliberate races of
# tools/tsan-probe.cpp: every mode must give exactly the reports it lists with the
# suppressions (this program's own races all of them, what the libraries do inside
# themselves none) and without any (so that a mode that stops racing shows; "N+" where the
# library's own threads race more or less by their timing), and where it names a rule,
# that rule must be the one that matched.
#
# usage: tools/tsan-probe-check.sh <tsan_probe> <suppressions> <work folder>
# Ends 0 when every mode gives its figures, 1 when one does not, 77 when the probe cannot
# run under the sanitizer on this machine (CTest then shows the check as skipped).
set -uo pipefail
probe=$1
supp=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
: >"$work/none.supp"

# A sanitizer that cannot start here (an unsupported memory layout) stops at once.
if ! "$probe" --list >"$work/modes" 2>"$work/start.log"; then
  echo "tsan_probe does not run under ThreadSanitizer on this machine:"
  cat "$work/start.log"
  exit 77
fi

# run <mode> <suppressions> <log prefix>: the reports of one run; the rules it matched
# are left in <log prefix>.matched.
run() {
  TSAN_OPTIONS="log_path=$3 exitcode=0 print_suppressions=1 suppressions=$2" "$probe" "$1" </dev/null >/dev/null 2>"$3.stderr"
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "tsan_probe $1 ended with $rc" >&2
    cat "$3.stderr" >&2
    return 1
  fi
  cat "$3".[0-9]* 2>/dev/null | grep -E '^[0-9]+ [a-z_]+:' | sed -E 's/^[0-9]+ //' | sort -u >"$3.matched"
  cat "$3".[0-9]* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer:' || true
}

failed=0
while read -r mode with without rule; do
  got_with=$(run "$mode" "$supp" "$work/$mode.with") || { failed=1; continue; }
  got_without=$(run "$mode" "$work/none.supp" "$work/$mode.without") || { failed=1; continue; }
  verdict=ok
  if [ "$got_with" -ne "$with" ]; then
    verdict="FAILED: $got_with report(s) with the suppressions, $with expected"
  elif { [[ $without == *+ ]] && [ "$got_without" -lt "${without%+}" ]; } ||
       { [[ $without != *+ ]] && [ "$got_without" -ne "$without" ]; }; then
    verdict="FAILED: $got_without report(s) without suppressions, $without expected"
  elif [ "$rule" != "-" ] && ! grep -qxF "$rule" "$work/$mode.with.matched"; then
    verdict="FAILED: the rule $rule did not match (matched: $(tr '\n' ' ' <"$work/$mode.with.matched"))"
  fi
  printf '%-14s %d/%d reports with/without the suppressions, rule %s: %s\n' \
    "$mode" "$got_with" "$got_without" "$rule" "$verdict"
  [ "$verdict" = ok ] || failed=1
done <"$work/modes"

if [ $failed -ne 0 ]; then
  echo "ThreadSanitizer: the suppressions in $supp do not give the deliberate races of tools/tsan-probe.cpp"
  echo "their figures (reports in $work)"
  exit 1
fi
echo "ThreadSanitizer: every deliberate race of tools/tsan-probe.cpp gives its figures"
