#!/usr/bin/env bash
# Installs the suite into a temporary prefix, makes the prefix read-only and starts each
# program from it offscreen with an empty home: each must start, seed its settings into
# the user's folders and leave the prefix exactly as installed. Korvel's main window then
# makes and saves a project on the installed data (a case of the app tests).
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
for f in KORVEL0416.hsf KORVELDB0416.hsf OMBREL0416.hsf CRAVIT.INI DEFAULT.PFC APPHELP.HTD help; do
  [ -e "$prefix/lib/korvel/$f" ] || fail "lib/korvel/$f missing"
done
for p in korvel ombrel cravit; do
  entry=$prefix/share/applications/$p.desktop
  [ -f "$entry" ] || fail "$p.desktop missing"
  grep -q "^Exec=$prefix/lib/korvel/$p " "$entry" || fail "$p.desktop does not start the installed program"
  grep -q '^MimeType=application/x-' "$entry" || fail "$p.desktop names no file type"
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$p.svg" ] || fail "$p icon missing"
done
grep -q '\*\.pjw' "$prefix/share/mime/packages/korvel-suite.xml" || fail "project file types missing"

chmod -R a-w "$prefix"
before=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)

# Starts a program with an empty home until `file` appears in it (the program seeded its
# settings there), then ends it.
run_until() {
  local name=$1 file=$2
  shift 2
  local home=$work/home-$name
  mkdir -p "$home"
  # exec: the job's pid is the program's own, so that ending it ends the program.
  (cd "$home" && exec env -i "${sanitizer_env[@]}" PATH="$PATH" HOME="$home" LANG=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen \
     "$prefix/bin/$name" "$@" >"$work/$name.log" 2>&1) &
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
run_until cravit .config/CRAVIT/CRAVIT.INI

# Korvel's main window on the installed data, with an empty home of its own: a new project
# made and saved through the windows, its settings and recent list in the user's folders.
app_tests=$build/korvel/app/app_tests
[ -x "$app_tests" ] || fail "korvel/app/app_tests not built"
{
  home=$work/home-project
  mkdir -p "$home"
  (cd "$home" && env -i "${sanitizer_env[@]}" PATH="$PATH" HOME="$home" LANG=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen \
     KORVEL_INSTALLED_DATA="$prefix/lib/korvel" "$app_tests" --gtest_filter='InstalledPrefix.*' \
     >"$work/project.log" 2>&1) || { cat "$work/project.log" >&2; fail "a project made on the installed data failed"; }
  grep -q '^\[  PASSED  \] 1 test' "$work/project.log" || { cat "$work/project.log" >&2; fail "the project case did not run"; }
  [ -f "$home/Projetos/instalado.PJW" ] || fail "the project was not saved in the user's folder"
}

after=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the programs changed the installed prefix: $(diff <(echo "$before") <(echo "$after"))"
echo "install_test: installed programs start from a read-only prefix and write only in the user's folders"
