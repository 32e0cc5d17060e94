#!/usr/bin/env bash
# Checks the layering of the sources: the include patterns each area may not use, and
# that no two folders inside korvel include each other. Tests, fuzz targets and
# benchmarks are left out: they may reach across layers to build their fixtures.
# Prints every offending include and exits 1 when there is one.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

failed=0

# The "#include" lines of the production sources under a folder: "file:line:text".
includes_of() {
  local dir=$1
  grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$dir" \
    --include='*.cpp' --include='*.h' 2>/dev/null \
    | grep -vE '^[^:]*/(tests|fuzz)/' || true
}

# forbid <folder> <what may not be seen there> <extended regex of the include path>
# <folder> may end in "/*" to take only the files directly in it (the core, without ui/).
forbid() {
  local place=$1 why=$2 pattern=$3 lines
  if [[ $place == */\* ]]; then
    local dir=${place%/\*}
    # The program's thin main.cpp is not part of the library.
    lines=$(includes_of "$dir" | grep -E "^$dir/[^/]+:" | grep -vE "^$dir/main\.cpp:" || true)
  else
    lines=$(includes_of "$place")
  fi
  local hits
  hits=$(printf '%s\n' "$lines" | grep -E "#[[:space:]]*include[[:space:]]*[<\"]($pattern)" || true)
  if [ -n "$hits" ]; then
    echo "layers: $place may not include $why:"
    sed 's/^/  /' <<<"$hits"
    failed=1
  fi
}

widgets='QtWidgets|QWidget|QDialog|QMainWindow|QMessageBox|QApplication>|QAction|QMenu|QToolBar|QLabel|QPushButton|QLineEdit|QComboBox|QCheckBox|QTableWidget|QTreeWidget|QListWidget|QScrollArea|QFileDialog|QProgressBar|QStatusBar|QSplitter|QFrame|QLayout|QBoxLayout|QGridLayout|QFormLayout'

# The libraries below korvel know nothing of the programs above them.
for area in platform support comm devsetup; do
  forbid "$area" "a program's sources" 'korvel/|ombrel/|cravit/'
done
forbid ombrel "Korvel's sources" 'korvel/'
# The converter writes Korvel's project files with Korvel's own project and ladder core;
# it never sees Korvel's shell, tools or windows.
forbid cravit "Korvel's shell, tools or windows" 'korvel/(app|compiler|online|hardware|terminal|print|commsetup)/|korvel/[a-z]+/ui/'


# Core libraries never see windows.
for area in platform support comm devsetup korvel/project korvel/ladder korvel/compiler korvel/online \
            korvel/hardware korvel/terminal korvel/app ombrel cravit; do
  [ -d "$area" ] || continue
  forbid "$area/*" "a window or a window header" "$widgets|[a-z]+/ui/|korvel/[a-z]+/ui/"
done

# Korvel, from the bottom up: ladder model, project core, then the tools that use the
# project (hardware, compiler, online), then the shell, then the windows installed into it
# (compiler/ui, online/ui, hardware/ui).
forbid 'korvel/ladder/*' 'the project, the tools or the shell' 'korvel/(project|app|compiler|online|hardware|terminal|print)/'
forbid 'korvel/ladder/ui' 'the tools or the shell' 'korvel/(app|compiler|online|hardware)/'
forbid 'korvel/project' 'the tools or the shell' 'korvel/(app|compiler|online|hardware|terminal|print)/'
forbid 'korvel/hardware/*' 'the compiler, the online tools or the shell' 'korvel/(app|compiler|online)/'
forbid 'korvel/hardware/ui' 'the compiler or the online tools' 'korvel/(compiler|online)/'
forbid 'korvel/terminal/*' 'the compiler, the online tools or the shell' 'korvel/(app|compiler|online)/'
forbid 'korvel/compiler/*' 'the online tools or the shell' 'korvel/(app|online)/'
forbid 'korvel/online/*' 'the compiler or the shell' 'korvel/(app|compiler)/'
forbid 'korvel/online/ui' 'the compiler or the shell core' 'korvel/compiler/|korvel/app/[^/]+$'
forbid 'korvel/app' 'the compiler, the online tools or the hardware windows' 'korvel/(compiler|online)/|korvel/hardware/ui/'

# Core libraries run no event loop of their own: long work runs as steps a window takes
# from its own event loop, or on a worker thread whose own dispatcher it may run.
loop_calls='(QCoreApplication|QGuiApplication|QApplication)::processEvents|qApp->processEvents'
for area in platform support comm devsetup korvel/project korvel/ladder korvel/compiler korvel/online \
            korvel/hardware korvel/terminal korvel/print korvel/commsetup korvel/app ombrel cravit; do
  [ -d "$area" ] || continue
  hits=$(grep -nE "$loop_calls" "$area"/*.cpp "$area"/*.h 2>/dev/null || true)
  if [ -n "$hits" ]; then
    echo "layers: $area may not run the event loop (processEvents):"
    sed 's/^/  /' <<<"$hits"
    failed=1
  fi
done

# No two folders inside korvel include each other. A folder is one library: an area's
# core (korvel/<area>) or its windows (korvel/<area>/ui), so the ladder model may sit
# below the project and the ladder windows above it.
pairs=$(includes_of korvel \
  | awk -F: '{
      if (match($0, /"korvel\/[^"]+"/) == 0) next
      inc = substr($0, RSTART + 1, RLENGTH - 2)
      from = $1; sub(/\/[^\/]+$/, "", from)
      to = inc; sub(/\/[^\/]+$/, "", to)
      if (from != to) print from, to
    }' | sort -u)
while read -r from to; do
  [ -n "$from" ] || continue
  if grep -qx "$to $from" <<<"$pairs" && [[ $from < $to ]]; then
    echo "layers: $from and $to include each other:"
    includes_of "$from" | grep -E "^$from/[^/]+:.*\"$to/[^/]+\"" | sed 's/^/  /'
    includes_of "$to" | grep -E "^$to/[^/]+:.*\"$from/[^/]+\"" | sed 's/^/  /'
    failed=1
  fi
done <<<"$pairs"

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "layers: ok"
