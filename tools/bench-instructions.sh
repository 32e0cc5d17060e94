#!/usr/bin/env bash
# Runs a benchmark under callgrind and prints the instructions of each of its counted
# sections (benchfigures::CountedSection): the median, least and most over the runs of a
# name. Instruction counts do not move with the load of the machine, so they compare
# builds and machines where times cannot.
#   usage: tools/bench-instructions.sh build/bench/bench_<name> [its arguments]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <benchmark> [arguments]" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "bench-instructions: valgrind is not installed (tools/setup.sh installs it)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" "$@" >"$out/stdout" 2>"$out/stderr" || {
  echo "bench-instructions: the benchmark failed under callgrind:" >&2
  tail -20 "$out/stderr" >&2
  exit 1
}
python3 - "$out" <<'PY'
import glob, os, re, statistics, sys
runs = {}
order = []
paths = glob.glob(os.path.join(sys.argv[1], "cg.out.*"))
for path in sorted(paths, key=lambda p: int(p.rsplit(".", 1)[1]) if p.rsplit(".", 1)[1].isdigit() else 0):
    name = total = None
    with open(path, errors="replace") as f:
        for line in f:
            m = re.match(r"desc: Trigger: Client Request: (.*)", line)
            if m:
                name = m.group(1).strip()
            m = re.match(r"(?:summary|totals): (\d+)", line)
            if m:
                total = int(m.group(1))
    if name is None or total is None:
        continue
    if name not in runs:
        order.append(name)
    runs.setdefault(name, []).append(total)
if not runs:
    print("no counted section ran")
    sys.exit(1)
print("%-40s %16s %16s %16s %5s" % ("instructions", "median", "least", "most", "runs"))
for name in order:
    v = runs[name]
    print("%-40s %16d %16d %16d %5d" % (name, statistics.median(v), min(v), max(v), len(v)))
PY
