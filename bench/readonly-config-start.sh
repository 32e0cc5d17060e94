#!/usr/bin/env bash
# Each program (korvel, ombrel, cravit) started from an installed prefix as an ordinary
# user (uid/gid 65534; root would write through the folder's mode) on an X display of its
# own (Xvfb with openbox), with a fresh home whose ~/.config is mode 555, i.e. a first start that cannot make
# its settings folder. The prefix belongs to that user, as an install in the user's own
# prefix does, so that a write into the program folder would succeed and shows.
#
# For each program: whether it is still running once its windows are up (or how it
# ended), the windows' titles and an image of the screen (what the boxes say), the same
# after each box was answered with Enter, its error output, and what it left in
# the home. At the end: whether the installed prefix changed.
#
# usage: bench/readonly-config-start.sh [build-dir] [out-dir]
#        (defaults: build, readonly-config-out; the build needs the programs and
#        bench_screen_windows built; run as root, which starts the programs as the user)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$(mkdir -p "${2:-readonly-config-out}" && cd "${2:-readonly-config-out}" && pwd)
grab=$build/bench/bench_screen_windows
[ -x "$grab" ] || { echo "build bench_screen_windows first" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "run as root: the programs are started as uid 65534" >&2; exit 1; }
user=65534
work=$(mktemp -d)
chmod 755 "$work"
xvfb=
wm=
program=
cleanup() {
  [ -z "$program" ] || kill -9 "$program" 2>/dev/null || true
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
chown -R "$user:$user" "$prefix"
listing() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | sort); }
before=$(listing)

display=77
for name in korvel ombrel cravit; do
  home=$work/home-$name
  run=$work/run-$name
  mkdir -p "$home/.config" "$run"
  chown -R "$user:$user" "$home" "$run"
  chmod 700 "$run"
  chmod 555 "$home/.config"
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp -ac >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  # A small window manager: the windows are told apart by the state it gives them.
  mkdir -p "$work/wm-home"
  DISPLAY=":$display" HOME=$work/wm-home openbox >/dev/null 2>&1 &
  wm=$!
  (cd "$home" && exec setpriv --reuid="$user" --regid="$user" --clear-groups \
     env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$run" DISPLAY=":$display" LANG=pt_BR.UTF-8 \
     QT_QPA_PLATFORM=xcb "$prefix/bin/$name" >"$out/$name.log" 2>&1) &
  program=$!
  # Until the program shows a window (and has painted it: the list stays the same twice)
  # or ends; the first time the shown window is answered with Enter (a box's OK), the
  # second time it is what the program shows then.
  watch() {
    state="no window within 60 s"
    last=
    for _ in $(seq 1 300); do
      if ! kill -0 "$program" 2>/dev/null; then
        wait "$program" && code=0 || code=$?
        state="ended by itself with status $code"
        program=
        return
      fi
      # (The window manager's own window, off the screen, does not count.)
      now=$(DISPLAY=":$display" "$grab" 2>/dev/null | grep -v '^window "Openbox"' || true)
      if [ -n "$now" ] && [ "$now" = "$last" ] && [ "$now" != "${1:-}" ]; then
        state="running"
        return
      fi
      last=$now
      sleep 0.2
    done
  }
  watch
  DISPLAY=":$display" "$grab" --image "$out/$name.png" >"$out/$name.windows" 2>&1 || true
  first=$(grep -v '^window "Openbox"' "$out/$name.windows" || true)
  echo "== $name: $state"
  sed 's/^/   /' "$out/$name.windows"
  # Each box is answered with Enter (its OK), up to three, until a window taller than a
  # box (the program's main window) shows or the program ends.
  shown=$first
  for step in 1 2 3; do
    [ -n "$program" ] || break
    tall=$(echo "$shown" | sed -n 's/.* [0-9]*x\([0-9]*\).*/\1/p' | sort -n | tail -1)
    [ "${tall:-0}" -lt 250 ] || break
    DISPLAY=":$display" "$grab" --key Return >/dev/null 2>&1 || true
    watch "$shown"
    echo "   after Enter ($step): $state"
    [ -n "$program" ] || break
    DISPLAY=":$display" "$grab" --image "$out/$name-$step.png" >"$out/$name-$step.windows" 2>&1 || true
    sed 's/^/   /' "$out/$name-$step.windows"
    shown=$(grep -v '^window "Openbox"' "$out/$name-$step.windows" || true)
  done
  [ ! -s "$out/$name.log" ] || { echo "   error output:"; sed 's/^/     /' "$out/$name.log"; }
  echo "   left in the home: $(cd "$home" && find . -mindepth 1 | sort | tr '\n' ' ')"
  if [ -n "$program" ]; then
    kill -9 "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    program=
  fi
  kill "$wm" "$xvfb" 2>/dev/null || true
  wait "$wm" "$xvfb" 2>/dev/null || true
  wm=
  xvfb=
done

after=$(listing)
if [ "$before" = "$after" ]; then
  echo "installed prefix unchanged"
else
  echo "installed prefix changed:"
  diff <(echo "$before") <(echo "$after") | sed 's/^/   /' || true
fi
echo "screen images and logs: $out"
