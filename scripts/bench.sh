#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its figures. Not part of the test run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2

for bench in build/bench/bench_*; do
    echo "== $(basename "$bench")"
    "$bench"
done
