#!/usr/bin/env bash
# Installs what is missing, then configures and builds the suite.
# BUILD_DIR (default: build) and BUILD_TYPE (default: RelWithDebInfo) may be set;
# BUILD_TARGETS names the targets to build (default: everything, tests and benchmarks
# included; "programs" builds only the programs and their data).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/setup.sh"
build_dir=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
read -r -a build_targets <<<"${BUILD_TARGETS:-}"
cmake --build "$build_dir" -- -j"$(nproc)" "${build_targets[@]}"
