#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in the fuzz configuration (sanitizers and
# coverage; only the fuzz targets and the core libraries they link, since the tests and
# the programs are built and run by the main build) and runs each target for N seconds
# (default 10; 0 builds only), several at a time. Exits non-zero when the build fails or
# a target finds a crash, leak or time-out.
#
# usage: tools/run-fuzz.sh [seconds] [build-dir]
#   FUZZ_FILTER=regex limits the targets built and run (matched against the target name).
#   FUZZ_BUILD_ONLY=1 builds only the fuzz targets and prints the paths of their
#   executables, one a line.
#   FUZZ_BUILD_JOBS=n limits the parallel compile jobs (ninja's default otherwise).
#   FUZZ_RUN_JOBS=n runs n targets at a time (default: half the cores).
set -euo pipefail

seconds="${1:-10}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${2:-$root/build-fuzz}")"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "run-fuzz: clang++ not found; skipping the fuzz targets" >&2
  exit 0
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKORVEL_FUZZ=ON \
  -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_BENCH=OFF >/dev/null

# Every fuzz target of every area: the generated build knows them as fuzz_<name>.
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p' | grep -v '_autogen' | sort -u)
if [ -n "${FUZZ_FILTER:-}" ]; then
  mapfile -t targets < <(printf '%s\n' "${targets[@]}" | grep -E "$FUZZ_FILTER" || true)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "run-fuzz: no fuzz targets" >&2
  exit 0
fi
build_jobs=()
[ -z "${FUZZ_BUILD_JOBS:-}" ] || build_jobs=(-j "$FUZZ_BUILD_JOBS")
ninja -C "$build" "${build_jobs[@]}" "${targets[@]}" >&2

executable() {
  find "$build" -type f -name "$1" -perm -u+x | head -n 1
}

if [ -n "${FUZZ_BUILD_ONLY:-}" ]; then
  for t in "${targets[@]}"; do
    executable "$t"
  done
  exit 0
fi
# 0 seconds builds only: libFuzzer would read a total time of 0 as no limit.
[ "$seconds" != 0 ] || exit 0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one target; its report goes to $work/<target>.out, its verdict to $work/<target>.rc.
run_target() {
  local t=$1 exe
  exe="$(executable "$t")"
  {
    if [ -z "$exe" ]; then
      echo "run-fuzz: $t: executable not found"
      echo 1 >"$work/$t.rc"
      return
    fi
    mkdir -p "$work/$t"
    echo "run-fuzz: $t for ${seconds}s"
    if ! (cd "$work/$t" && QT_QPA_PLATFORM=offscreen "$exe" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=0 "$work/$t" >"$work/$t.log" 2>&1); then
      echo "run-fuzz: $t FAILED"
      tail -n 40 "$work/$t.log"
      mkdir -p "$build/fuzz-crashes"
      cp "$work/$t"/crash-* "$work/$t"/leak-* "$work/$t"/timeout-* "$build/fuzz-crashes/" 2>/dev/null || true
      echo 1 >"$work/$t.rc"
    else
      grep -E "DONE" "$work/$t.log" | tail -n 1 || true
      echo 0 >"$work/$t.rc"
    fi
  } >"$work/$t.out"
}

# The targets run side by side, FUZZ_RUN_JOBS at a time (default: half the cores, since
# each may take up to 2 GB); their reports are printed in the targets' order.
run_jobs=${FUZZ_RUN_JOBS:-$(( $(nproc) / 2 ))}
[ "$run_jobs" -ge 1 ] || run_jobs=1
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$run_jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait
failed=()
for t in "${targets[@]}"; do
  cat "$work/$t.out"
  [ "$(cat "$work/$t.rc" 2>/dev/null)" = 0 ] || failed+=("$t")
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "run-fuzz: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]}"
  exit 1
fi
echo "run-fuzz: ${#targets[@]} targets ran clean"
