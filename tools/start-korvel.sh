#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts Korvel.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Sourced, so that the build folder is the one it built (build_dir).
. "$root/tools/build.sh"
exec "$build_dir/bin/korvel" "$@"
