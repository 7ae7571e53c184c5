#!/bin/sh
# Benchmarks of ncreloc on large generated NC programs (never run as a test).
#
#   bench/run_benchmarks.sh            all cases at 500 MB, 3 runs each (median)
#   SIZE_MB=100 REPS=1 bench/run_benchmarks.sh
#   CASES="1-reloc 4-many" BASELINES=0 bench/run_benchmarks.sh
#   BIG=1 bench/run_benchmarks.sh      also a 1.9 GB program, once
#
# Settings: BUILD_DIR (release build, default build/bench-release), WORK_DIR
# (default a new folder under /tmp, removed at the end; needs about 3 times
# SIZE_MB of disk), SIZE_MB, REPS, CASES (1-reloc 2-plain 3-utf16le 3-utf8
# 4-many), BASELINES (1: time a plain awk and Python script on case 1).
# Cases 1 and 3 are compared with a durable copy (cp, then sync of the copy),
# case 2 (nothing written) with a plain cp.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build/bench-release}
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DNCRELOC_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target ncreloc -j2 >/dev/null
if [ -n "${WORK_DIR:-}" ]; then
  mkdir -p "$WORK_DIR"
  WORK=$WORK_DIR
else
  WORK=$(mktemp -d /tmp/ncreloc-bench.XXXXXX)
  trap 'rm -rf "$WORK"' EXIT INT TERM
fi
echo "ncreloc benchmark: $(nproc) cores, commit $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown), load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$ROOT/bench/run_benchmarks.py" "$BUILD_DIR/ncreloc" "$WORK"
if [ "${BIG:-0}" = 1 ]; then
  SIZE_MB=1900 REPS=1 CASES=1-reloc BASELINES=0 python3 "$ROOT/bench/run_benchmarks.py" "$BUILD_DIR/ncreloc" "$WORK"
fi
