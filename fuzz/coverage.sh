#!/usr/bin/env bash
# Source coverage of the tool's code by the fuzz corpora.
#
#   fuzz/coverage.sh [corpus folder] [build folder]
#       defaults: build/fuzz/corpus, build/fuzz-coverage
#
# Builds the harnesses with clang's source-based coverage (no sanitizers),
# runs each over its corpus once and prints the llvm-cov report for the files
# of base/, os/, text/, nc/ and app/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
corpus="${1:-$root/build/fuzz/corpus}"
out="${2:-$root/build/fuzz-coverage}"
cxx="$(command -v clang++-14 || command -v clang++)"
profdata="$(command -v llvm-profdata-14 || command -v llvm-profdata)"
cov="$(command -v llvm-cov-14 || command -v llvm-cov)"

cmake -S "$here" -B "$out" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug \
  -DNCRELOC_FUZZ_COVERAGE=ON >/dev/null
cmake --build "$out" -j2 --target road_fuzz settings_fuzz number_fuzz >/dev/null
rm -f "$out"/*.profraw
objects=()
for harness in road_fuzz settings_fuzz number_fuzz; do
  LLVM_PROFILE_FILE="$out/$harness.profraw" "$out/$harness" -runs=0 \
    "$corpus/${harness%_fuzz}" >/dev/null 2>&1
  objects+=(-object "$out/$harness")
done
"$profdata" merge -sparse "$out"/*.profraw -o "$out/fuzz.profdata"
"$cov" report "${objects[@]:1}" -instr-profile="$out/fuzz.profdata" \
  "$root/base" "$root/os" "$root/text" "$root/nc" "$root/app"
