#!/usr/bin/env bash
# Checks the sources against the layer table tools/layers.txt: includes, Qt modules,
# event loops in core libraries, CMake dependencies and the README's layer drawing.
# With --drawing, prints the drawing. ROOT (default: this checkout) may be given first.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  root=$1
  shift
fi
exec python3 "$here/check_layers.py" "$root" "$@"
