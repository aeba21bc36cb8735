#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXO_WERROR=ON
cmake --build "$BUILD_DIR" -j2
# The bounded fuzzing run first, so the test summary is the last thing printed.
bash scripts/fuzz.sh
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2
