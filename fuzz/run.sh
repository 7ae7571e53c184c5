#!/usr/bin/env bash
# Runs every fuzz harness for a while on a freshly seeded corpus.
#
#   fuzz/run.sh [seconds per harness] [build folder]     defaults: 60, build/fuzz
#
# Builds the harnesses (fuzz/build.sh), seeds the corpora from examples/, the
# test fixtures and, when present, the real-world programs beside the
# repository, then runs road_fuzz, settings_fuzz and number_fuzz in turn.
# A crash, a sanitizer report or a broken invariant stops with exit 1; the
# input that caused it is kept as <build>/artifacts/<harness>-crash-*.
# The corpora grow in <build>/corpus and are reused by the next run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
seconds="${1:-60}"
out="${2:-$root/build/fuzz}"

"$here/build.sh" "$out"
extra=()
for d in "$root/../shared/realworld" "${NCRELOC_REALWORLD_DIR:-}"; do
  [ -n "$d" ] && [ -d "$d" ] && extra+=("$d")
done
python3 "$here/seed_corpus.py" "$out/corpus" "${extra[@]}"
mkdir -p "$out/artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$here/known_findings.supp}"
status=0
for harness in road_fuzz settings_fuzz number_fuzz; do
  case "$harness" in
    road_fuzz) max_len=8192 ;;
    *) max_len=4096 ;;
  esac
  corpus="$out/corpus/${harness%_fuzz}"
  echo "== $harness for ${seconds} s"
  if ! "$out/$harness" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
      -rss_limit_mb=2048 -dict="$here/nc.dict" -print_final_stats=1 \
      -artifact_prefix="$out/artifacts/$harness-" "$corpus" > "$out/$harness.log" 2>&1; then
    status=1
    echo "!! $harness failed:"
    grep -A40 -E "ERROR|invariant broken|runtime error|deadly signal" "$out/$harness.log" | head -80
  fi
  grep -E "^stat::(number_of_executed_units|peak_rss_mb)|DONE" "$out/$harness.log" | tail -3
done
exit "$status"
