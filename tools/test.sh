#!/usr/bin/env bash
# Installs what is missing, checks the layering of the sources, builds the suite and
# runs every test: the fuzz targets briefly (when clang is present), then the test executables.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/setup.sh"
bash "$root/tools/check-layers.sh"
bash "$root/tools/tests/check-layers-cases.sh"
# Sourced, so that the build folder is the one it built (build_dir).
. "$root/tools/build.sh"
if [ -x "$root/tools/run-fuzz.sh" ] && command -v clang++ >/dev/null 2>&1; then
  bash "$root/tools/run-fuzz.sh" "${FUZZ_SECONDS:-5}"
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
