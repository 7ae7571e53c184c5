#!/bin/sh
# Benchmarks of ncreloc on large generated NC programs (never run as a test).
#
#   bench/run_benchmarks.sh            all cases at 500 MB, 3 runs each (median),
#                                      the scripts and road_fuzz's rate
#   SIZE_MB=100 REPS=1 bench/run_benchmarks.sh
#   CASES="1-reloc 4-many" BASELINES=0 FUZZ_RATE=0 bench/run_benchmarks.sh
#   BIG=1 HUGE=1 bench/run_benchmarks.sh   also a 1.9 GB and a 3 GB program, once each
#   GIANT=1 bench/run_benchmarks.sh   also a 6 GB program, once
#   SIZE_MB=2 REPS=1 MILLION_COUNT=2000 FUZZ_SECONDS=5 bench/run_benchmarks.sh
#                                      the smoke run of .ci/run: only shows that
#                                      everything still runs
#
# Settings:
#   BUILD_DIR      release build, default build/bench-release (built here)
#   WORK_DIR       default a new folder under /tmp, removed at the end; needs
#                  about 3 times SIZE_MB of disk, 4 times 3 GB with HUGE=1,
#                  4 times 6 GB with GIANT=1
#   SIZE_MB        size of cases 1 to 3 (case 4 is a fifth of it), default 500
#   REPS           runs of each case, the median is reported; default 3
#   CASES          any of 1-reloc 1-lower 2-plain 3-utf16le 3-utf8 4-many 5-million
#   MILLION_COUNT  subroutines and calls of case 5, default 1000000 (about
#                  120 MB, whatever SIZE_MB is)
#   BASELINES      1 (default): time a plain mawk (skipped when not installed)
#                  and Python script doing the same shift on case 1
#   BIG, HUGE, GIANT  1: also case 1 at 1900, 3000 and 6000 MB, run once; a
#                  program the tool refuses shows as "refused", a failed run
#                  as "failed", and the other results still come
#   VERIFY         0: the tool-path check switched off (an ncreloc.ini beside
#                  the tool), to tell its share; default 1, the check on
#   FUZZ_RATE      1 (default): road_fuzz's inputs a second on its seed corpus
#                  (bench/fuzz_rate.sh; needs clang, skipped with a note
#                  otherwise), run for FUZZ_SECONDS (default 20), built in
#                  FUZZ_BUILD_DIR (default build/fuzz, shared with fuzz/run.sh)
# Cases 1, 3 and 5 and the large programs are compared with a durable copy
# (cp, then sync of the copy), case 2 (nothing written) with a plain cp, each
# right after the tool's run on the same file.  The closing summary lists
# every target with its measured value, its limit and pass or FAIL; the exit
# status says only whether everything ran (a missed target is no failure).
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
