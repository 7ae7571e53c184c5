#!/usr/bin/env bash
# How many inputs a second road_fuzz (the whole road: load, relocation, check,
# save, in memory, with ASan and UBSan) gets through on a fresh seed corpus.
#
#   bench/fuzz_rate.sh [seconds] [build folder]      defaults: 20, build/fuzz
#
# Builds the harnesses with fuzz/build.sh (clang 14), seeds a corpus of its
# own from examples/ and the test fixtures only, so that every run starts
# from the same inputs, and runs road_fuzz for the given time with the
# options and sanitizer settings of fuzz/run.sh.  The last line reads
#   road_fuzz: <inputs> inputs in <s> s, <rate> inputs a second
# or starts with "road_fuzz: skipped" when clang or libFuzzer is missing.
# Exits 1 only when the harness itself stops on a finding.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
seconds="${1:-20}"
out="${2:-$root/build/fuzz}"

if ! command -v clang++-14 >/dev/null && ! command -v clang++ >/dev/null; then
  echo "road_fuzz: skipped, no clang++ installed (Debian: clang-14 libclang-rt-14-dev)"
  exit 0
fi
mkdir -p "$out"
if ! "$root/fuzz/build.sh" "$out" >"$out/build.log" 2>&1; then
  tail -20 "$out/build.log"
  echo "road_fuzz: skipped, the harnesses did not build (log: $out/build.log)"
  exit 0
fi

work="$(mktemp -d /tmp/ncreloc-fuzz-rate.XXXXXX)"
trap 'rm -rf "$work"' EXIT INT TERM
python3 "$root/fuzz/seed_corpus.py" "$work/corpus" >/dev/null

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/fuzz/known_findings.supp}"
status=0
"$out/road_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/fuzz/nc.dict" -print_final_stats=1 -artifact_prefix="$work/" \
  "$work/corpus/road" >"$work/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  grep -A40 -E "ERROR|invariant broken|runtime error|deadly signal" "$work/log" | head -60 || true
  mkdir -p "$out/artifacts"
  cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$out/artifacts/" 2>/dev/null || true
  echo "road_fuzz: stopped on a finding (exit $status); inputs kept in $out/artifacts"
  exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -1)
echo "road_fuzz: ${runs:-?} inputs in $seconds s, ${rate:-?} inputs a second"
