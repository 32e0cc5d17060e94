#!/usr/bin/env bash
# Installs what is missing, builds the programs and their data (not the tests and the
# benchmarks: tools/test.sh builds those in the same build folder) and starts Korvel.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Sourced, so that the build folder is the one it built (build_dir).
BUILD_TARGETS=programs . "$root/tools/build.sh"
exec "$build_dir/bin/korvel" "$@"
