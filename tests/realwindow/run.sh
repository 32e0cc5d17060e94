#!/usr/bin/env bash
# Installs the suite into a scratch prefix, starts an X server of its own (Xvfb) with a
# small window manager (openbox) and runs the real-window checks on the installed
# programs (realwindow_run). Screenshots go to <build-dir>/screenshots/realwindow_*.png.
#
# usage: run.sh <build-dir> <realwindow_run> [check...]
# The pass: REALWINDOW_SCREEN (the screen's size, 1280x1024 unless set) and REALWINDOW_LANG
# (pt, the default, or en); its screenshots and its list of windows are named after both.
set -euo pipefail
build=$(cd "$1" && pwd)
driver=$2
shift 2
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "realwindow: $*" >&2; exit 1; }
command -v Xvfb >/dev/null || fail "Xvfb missing (bash tools/setup.sh)"
command -v openbox >/dev/null || fail "openbox missing (bash tools/setup.sh)"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# An X server of its own: it picks a free display and writes its number to a pipe.
exec {displayfd}<> <(:)
screen=${REALWINDOW_SCREEN:-1280x1024}
lang=${REALWINDOW_LANG:-pt}
export REALWINDOW_SCREEN=$screen REALWINDOW_LANG=$lang
Xvfb -displayfd "$displayfd" -screen 0 "${screen}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$displayfd" number || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$number
mkdir -p "$work/wm-home"
HOME=$work/wm-home XDG_RUNTIME_DIR=$work/run-wm openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

unset QT_QPA_PLATFORM
mkdir -p "$build/screenshots"
rm -f "$build/screenshots/realwindow_${screen}_${lang}_"*.png "$build/screenshots/realwindow_windows_${screen}_${lang}.txt"
status=0
"$driver" "$prefix" "$work" "$build/screenshots" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  for log in "$work"/*.log; do echo "--- $(basename "$log")"; tail -n 20 "$log"; done >&2
fi
exit "$status"
