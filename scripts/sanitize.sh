#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in its own build directory and runs
# every test there. A sanitizer report fails its test; leaks that libraries keep in their own caches are
# suppressed by tests/lsan-suppressions.txt, which the build names in every test's environment.
# Arguments are passed to ctest (for example -R PATTERN).
set -euo pipefail
cd "$(dirname "$0")/.."

SANITIZE_BUILD_DIR=${SANITIZE_BUILD_DIR:-build-sanitize}

cmake -S . -B "$SANITIZE_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXO_WERROR=ON \
    -DWEXO_SANITIZE=ON -DWEXO_BENCH=OFF
cmake --build "$SANITIZE_BUILD_DIR" -j2
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    ctest --test-dir "$SANITIZE_BUILD_DIR" --output-on-failure -j2 "$@"
