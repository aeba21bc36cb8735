#!/usr/bin/env bash
# Runs the system: the reference back office with demo data and the cashier against it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2

echo "The foundation and protocol libraries are built. The reference back office and the cashier windows"
echo "are not part of this build yet, so there is nothing to start."
exit 1
