#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts Korvel.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/build.sh"
build_dir=${BUILD_DIR:-$root/build}
exec "$build_dir/bin/korvel" "$@"
