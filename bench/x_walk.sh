#!/usr/bin/env bash
# How long Korvel's windows stay deaf while the controller does not answer, measured from
# outside as a window manager measures it. The suite is installed into a scratch prefix and
# run on an X server of its own (Xvfb) with a small window manager (openbox), as the
# real-window run does (tests/realwindow/run.sh, its check "walk"). The installed `korvel`
# is linked, through its settings, to the installed controller double (scp_double,
# generation 4, station 1): first on a pseudo-terminal paced at 9600 baud (--line-rate),
# then over TCP on the loopback. In each situation (the main window alone, the memory
# dump, the variable dump, the controller's file system, a module's window from the
# Módulos menu, the four supervision panels of a profile, the debugger on a program
# loaded through the windows, the PID window on that program) the double is stopped with
# SIGSTOP for WALK_SECONDS while bench_xping sends every Korvel window a _NET_WM_PING
# every 50 ms; then the double goes on and Korvel links again. Keys reach the windows
# through XTest, as the real-window run gives them. The supervision panels are reached
# as a user reaches them: Supervisão > Novo perfil with a name typed into its file window
# (Mostrar todos on it says that it has no channel yet), then the profile with a channel
# on each panel opened through Supervisão > Abrir perfil.
#
# usage: bench/x_walk.sh [build-dir (build)]
#   WALK_SECONDS=30             how long the double stays stopped in each situation
#   WALK_TRANSPORTS="serial tcp"  the lines walked, in that order
#   WALK_SITUATIONS="..."       only these situations (all when unset): main memory
#                               variables files module supervision debugger pid
#
# It builds what it runs (the programs, realwindow_run, bench_xping; -j4), then prints each
# probe's output and, at the end, one table: per line and situation the pings, the lost
# ones (no answer within 10 s: counted as a 10 s wait), the median, the p99 and the
# longest answer time. Screenshots of each situation go to
# <build-dir>/screenshots/realwindow_walk_*.png.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" -- -j4 programs realwindow_run bench_xping scriptfile >/dev/null
export XPING=$build/bench/bench_xping
export SCRIPTFILE=$build/tools/scriptfile
export WALK_SECONDS=${WALK_SECONDS:-30}
export WALK_TRANSPORTS=${WALK_TRANSPORTS:-serial tcp}
exec bash "$root/tests/realwindow/run.sh" "$build" "$build/tests/realwindow/realwindow_run" walk
