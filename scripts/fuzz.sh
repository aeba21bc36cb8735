#!/usr/bin/env bash
# Builds the protocol fuzzer with clang (libFuzzer, ASan, UBSan) in its own build directory and runs it
# for a bounded time over the checked-in corpus. A crash, a leak or a failed check fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

cmake -S . -B "$FUZZ_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DWEXO_FUZZ=ON -DWEXO_SANITIZE=ON -DWEXO_BENCH=OFF
cmake --build "$FUZZ_BUILD_DIR" -j2 --target fuzz_protocol

# New inputs go to the scratch directory (the first one); the checked-in corpus is only read.
scratch="$FUZZ_BUILD_DIR/fuzz-corpus"
mkdir -p "$scratch"
"$FUZZ_BUILD_DIR/fuzz/fuzz_protocol" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$FUZZ_BUILD_DIR/" "$scratch" fuzz/corpus
