#!/usr/bin/env bash
# Proves the layer check: on a scratch copy of the sources it must pass as they are, and
# fail on each deliberately bad case below, put in one at a time.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# What the check reads: the areas' sources and CMake files, the table and the README.
(cd "$root" && find . \( -path './build*' -o -path ./.git \) -prune -o \
   \( -name '*.cpp' -o -name '*.h' -o -name CMakeLists.txt -o -name layers.txt -o -name README.md \) \
   -type f -print0 | tar --null -T - -cf -) | tar -C "$scratch" -xf -

check() { python3 "$root/tools/check_layers.py" "$scratch" >/dev/null 2>&1; }

if ! check; then
  echo "check-layers-cases: the unchanged sources fail the check:"
  python3 "$root/tools/check_layers.py" "$scratch" || true
  exit 1
fi

# A case is one of
#   <folder> :: <line appended to the folder's first .cpp>
#   edit <file> :: <text> => <replacement>
#   new <file> :: <its only line>
cases=(
  'korvel/compiler :: #include "../app/TGlobEnv.h"'
  'korvel/online :: #include "../../korvel/app/TGlobEnv.h"'
  'korvel/project :: #include <QVBoxLayout>'
  'korvel/compiler :: #include <QTreeView>'
  'comm :: #include <QSpinBox>'
  'korvel/hardware :: #include <QProgressDialog>'
  'devsetup :: #include <QInputDialog>'
  'support :: #include <QtWidgets/QWidget>'
  'korvel/ladder :: #include <QtWidgets>'
  'korvel/online :: #include <QChart>'
  'support :: #include "comm/ControllerSession.h"'
  'platform :: #include "support/Texts.h"'
  'comm :: #include "devsetup/DatagramLink.h"'
  'korvel/print :: #include "korvel/compiler/ProgramCompiler.h"'
  'korvel/terminal :: #include "korvel/online/DebuggerControl.h"'
  'korvel/print :: #include "korvel/online/DebuggerControl.h"'
  'korvel/project :: #include <korvel/hardware/AppSetupRules.h>'
  'korvel/ladder :: #include <korvel/project/ProjectEnv.h>'
  'korvel/compiler :: #include "korvel/online/DebuggerControl.h"'
  'korvel/app :: #include "korvel/compiler/ProgramCompiler.h"'
  'korvel/hardware :: #include "korvel/app/TGlobEnv.h"'
  'korvel/app :: #include "korvel/app/ui/TFmKorvelMain.h"'
  'korvel/online/ui :: #include "korvel/app/ui/TFmKorvelMain.h"'
  'ombrel :: #include "korvel/project/ProjectEnv.h"'
  'cravit :: #include "korvel/app/TGlobEnv.h"'
  'korvel/compiler :: static void spin() { QEventLoop loop; loop.exec(); }'
  'korvel/online :: static void pump() { QCoreApplication::sendPostedEvents(); }'
  'devsetup :: static void pump() { QCoreApplication::processEvents(); }'
  'korvel/project :: static void pump() { qApp->processEvents(); }'
  'edit korvel/project/CMakeLists.txt :: DEPS ladder comm support => DEPS ladder comm support app'
  'edit korvel/compiler/CMakeLists.txt :: DEPS project ladder support comm hardware => DEPS project ladder support comm hardware online'
  'edit korvel/ladder/CMakeLists.txt :: DEPS support => DEPS support Qt6::Widgets'
  'new korvel/newarea/Thing.cpp :: int thing = 0;'
  'edit tools/layers.txt :: | korvel/project                               | => | korvel/project korvel/online                 |'
  'edit tools/layers.txt :: | korvel/ladder comm  => | korvel/ladder comm korvel/app/ui '
  'edit README.md :: korvel/ladder/ui => korvel/lader/ui'
  'comm :: static int word(const QByteArray &b) { return uint8_t(b[4]) | (uint8_t(b[5]) << 8); }'
  'korvel/hardware/ui :: static int word(const uint8_t *p, int i) { return p[i] | p[i + 1] << 8; }'
  'ombrel :: static unsigned long32(const QByteArray &b) { return uint8_t(b.at(0)) | uint8_t(b.at(1)) << 8 | uint8_t(b.at(2)) << 16 | uint8_t(b.at(3)) << 24; }'
)

# Runs the cases numbered w, w+n, w+2n, ... on a scratch copy of its own and writes one
# line per case, "caught" or "missed <case>", into $results/<w>.
run_cases() {
  local w=$1 n=$2 own="$results/tree.$1" i c head body backup target
  cp -r "$scratch" "$own"
  : >"$results/$w"
  for ((i = w; i < ${#cases[@]}; i += n)); do
    c=${cases[$i]}
    head=${c%% :: *}
    body=${c#* :: }
    backup=$(mktemp)
    case $head in
      edit\ *)
        target="$own/${head#edit }"
        cp "$target" "$backup"
        python3 - "$target" "${body%% => *}" "${body#* => }" <<'PY'
import sys
path, old, new = sys.argv[1:]
text = open(path).read()
if old not in text:
    sys.exit(f'check-layers-cases: "{old}" is not in {path}')
open(path, 'w').write(text.replace(old, new, 1))
PY
        ;;
      new\ *)
        target="$own/${head#new }"
        mkdir -p "$(dirname "$target")"
        printf '%s\n' "$body" >"$target"
        ;;
      *)
        target=$(ls "$own/$head"/*.cpp | head -n 1)
        cp "$target" "$backup"
        printf '%s\n' "$body" >>"$target"
        ;;
    esac
    if python3 "$root/tools/check_layers.py" "$own" >/dev/null 2>&1; then
      echo "missed $c" >>"$results/$w"
    else
      echo caught >>"$results/$w"
    fi
    case $head in
      new\ *) rm -rf "$(dirname "$target")" ;;
      *) cp "$backup" "$target" ;;
    esac
    rm -f "$backup"
  done
}

# The cases are independent: one worker per core, each on its own copy.
results=$(mktemp -d)
trap 'rm -rf "$scratch" "$results"' EXIT
workers=$(nproc)
((workers <= ${#cases[@]})) || workers=${#cases[@]}
for ((w = 0; w < workers; ++w)); do
  run_cases "$w" "$workers" &
done
wait

caught=$(cat "$results"/[0-9]* | grep -c '^caught$' || true)
mapfile -t missed < <(cat "$results"/[0-9]* | sed -n 's/^missed //p')
if [ "$caught" -ne ${#cases[@]} ] && [ ${#missed[@]} -eq 0 ]; then
  echo "check-layers-cases: only ${caught} of ${#cases[@]} cases ran"
  exit 1
fi

echo "check-layers-cases: ${caught} of ${#cases[@]} bad cases caught"
if [ ${#missed[@]} -gt 0 ]; then
  printf '  missed: %s\n' "${missed[@]}"
  exit 1
fi
