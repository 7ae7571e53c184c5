#!/usr/bin/env bash
# Builds the fuzz harnesses with clang 14 (libFuzzer + ASan + UBSan).
#   fuzz/build.sh [build-folder]      default: build/fuzz
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="${1:-$root/build/fuzz}"
cxx="$(command -v clang++-14 || command -v clang++)"
cmake -S "$here" -B "$out" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j2 --target road_fuzz settings_fuzz number_fuzz
