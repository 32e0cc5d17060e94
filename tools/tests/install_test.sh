#!/usr/bin/env bash
# Installs the suite into a temporary prefix, makes the prefix read-only and starts each
# program from it offscreen with an empty home: each must start, seed its settings into
# the user's folders and leave the prefix exactly as installed. Every data file the build
# delivers beside the programs must be installed. Then each program does its first real
# work on the installed data: Korvel's main window makes and saves a project (a case of
# the app tests), Ombrel links to the installed double serving a panel through its
# settings window and compiles and loads a project into it (a case of Ombrel's tests).
#
# usage: install_test.sh <build-dir>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install_test: $*" >&2; exit 1; }
# The programs run with an empty environment but for the sanitizer settings the suite runs
# under (in a sanitizer build the suppressions of the system libraries' leaks).
sanitizer_env=()
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
  [ -z "${!v:-}" ] || sanitizer_env+=("$v=${!v}")
done

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for p in korvel ombrel cravit scp_double; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p missing"
done
# What the programs read beside themselves in the build is what the install delivers:
# every data file of the build's program folder, help pages included.
delivered=$(cd "$build/bin" && find . -type f ! -perm -u+x | sort)
[ -n "$delivered" ] || fail "the build's program folder holds no data (build the programs first)"
while IFS= read -r f; do
  [ -f "$prefix/lib/korvel/$f" ] || fail "lib/korvel/${f#./} missing (the build delivers it beside the programs)"
  cmp -s "$build/bin/$f" "$prefix/lib/korvel/$f" || fail "lib/korvel/${f#./} differs from the build's"
done <<<"$delivered"
for p in korvel ombrel cravit; do
  entry=$prefix/share/applications/$p.desktop
  [ -f "$entry" ] || fail "$p.desktop missing"
  grep -q "^Exec=$prefix/lib/korvel/$p " "$entry" || fail "$p.desktop does not start the installed program"
  grep -q '^MimeType=application/x-' "$entry" || fail "$p.desktop names no file type"
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$p.svg" ] || fail "$p icon missing"
done
grep -q '\*\.pjw' "$prefix/share/mime/packages/korvel-suite.xml" || fail "project file types missing"

chmod -R a-w "$prefix"
# The programs' single-instance channels live in the temporary folder: one of their own,
# so that a program another test runs for this user is not taken for the installed one.
tmp=$work/tmp
mkdir -p "$tmp"
before=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)

# Starts a program with an empty home until `file` appears in it (the program seeded its
# settings there), then ends it.
run_until() {
  local name=$1 file=$2
  shift 2
  local home=$work/home-$name
  mkdir -p "$home"
  # exec: the job's pid is the program's own, so that ending it ends the program.
  # A runtime folder of its own: a program of the same user running elsewhere (another
  # display, another home) keeps its single-instance channel in another one.
  (cd "$home" && exec env -i "${sanitizer_env[@]}" PATH="$PATH" HOME="$home" TMPDIR="$tmp" XDG_RUNTIME_DIR="$work/run-$name" \
     LANG=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen "$prefix/bin/$name" "$@" >"$work/$name.log" 2>&1) &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 1 300); do
    [ -e "$home/$file" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -e "$home/$file" ] || { cat "$work/$name.log" >&2; fail "$name: $file not written"; }
}

run_until korvel .config/Korvel/KORVEL0416.hsf
run_until ombrel .config/Ombrel/OMBREL0416.hsf

# Cravit's command line where there is no display at all (no DISPLAY, WAYLAND_DISPLAY or
# QT_QPA_PLATFORM, as on a server or over ssh): -I with -O converts the sample project on
# the installed data; -I alone ends at once naming -O, also offscreen; the window alone is
# refused in one line. A start that wrote nothing exits 1.
source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
convert=$work/convert
mkdir -p "$convert/in" "$convert/out" "$work/home-convert"
cp "$source_root/tests/fixtures/legacy-linha/LINHA7."* "$convert/in/"
# Offscreen Cravit shows no window (it refuses to start one); a conversion seeds its settings.
mkdir -p "$convert/seeded"
run_until cravit .config/CRAVIT/CRAVIT.INI -I "$convert/in/LINHA7.PJT" -O "$convert/seeded/LINHA7.PJW"
headless() {
  (cd "$work/home-convert" && env -i "${sanitizer_env[@]}" PATH="$PATH" HOME="$work/home-convert" TMPDIR="$tmp" \
     XDG_RUNTIME_DIR="$work/run-convert" LANG=pt_BR.UTF-8 "$@" >"$work/convert.log" 2>&1)
}
rc=0
headless timeout 120 "$prefix/bin/cravit" -I "$convert/in/LINHA7.PJT" -O "$convert/out/LINHA7.PJW" || rc=$?
[ "$rc" = 0 ] || { cat "$work/convert.log" >&2; fail "cravit -I -O without a display ended with $rc"; }
[ "$(find "$convert/out" -name 'LINHA7.*' | wc -l)" = 7 ] || fail "cravit -I -O without a display did not write the project"
for platform in "" QT_QPA_PLATFORM=offscreen; do
  rc=0
  headless $platform timeout 120 "$prefix/bin/cravit" -I "$convert/in/LINHA7.PJT" || rc=$?
  { [ "$rc" = 1 ] && grep -q 'com -O' "$work/convert.log"; } \
    || { cat "$work/convert.log" >&2; fail "cravit -I alone without a screen ($platform) ended with $rc"; }
done
rc=0
headless timeout 120 "$prefix/bin/cravit" || rc=$?
{ [ "$rc" = 1 ] && [ "$(wc -l <"$work/convert.log")" = 1 ]; } \
  || { cat "$work/convert.log" >&2; fail "cravit's window without a display ended with $rc"; }

# Runs the cases `filter` of the test program `tests` on the installed data, with an empty
# home `home` of its own; `what` names the work in the failure.
run_cases() {
  local tests=$1 filter=$2 home=$3 what=$4 log=$work/$(basename "$3").log
  [ -x "$tests" ] || fail "${tests#$build/} not built"
  mkdir -p "$home"
  (cd "$home" && env -i "${sanitizer_env[@]}" PATH="$PATH" HOME="$home" TMPDIR="$tmp" XDG_RUNTIME_DIR="$work/run-$(basename "$home")" \
     LANG=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen KORVEL_INSTALLED_DATA="$prefix/lib/korvel" "$tests" --gtest_filter="$filter" \
     >"$log" 2>&1) || { cat "$log" >&2; fail "$what failed"; }
  grep -q '^\[  PASSED  \] 1 test' "$log" || { cat "$log" >&2; fail "$what: the case did not run"; }
}

# Korvel's main window: a new project made and saved through the windows, its settings
# and recent list in the user's folders.
run_cases "$build/korvel/app/app_tests" 'InstalledPrefix.*' "$work/home-project" "a project made on the installed data"
[ -f "$work/home-project/Projetos/instalado.PJW" ] || fail "the project was not saved in the user's folder"

# Ombrel's main window: linked to the installed double serving a VOJ930 panel through the
# communication settings window, a new project compiled and loaded into the panel.
run_cases "$build/ombrel/ombrel_tests" 'InstalledOmbrel.*' "$work/home-panel" "Ombrel linking and compiling on the installed data"
[ -n "$(find "$work/home-panel" -name OMBREL.PSF)" ] || fail "Ombrel's communication settings were not copied into the user's folder"

after=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the programs changed the installed prefix: $(diff <(echo "$before") <(echo "$after"))"
echo "install_test: installed programs start from a read-only prefix and write only in the user's folders"
