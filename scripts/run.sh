#!/usr/bin/env bash
# Runs the system: the reference back office with demo data and the cashier against it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2

RUN_DIR=${RUN_DIR:-run}
mkdir -p "$RUN_DIR"
SEED=()
if [ ! -f "$RUN_DIR/back-office.db" ]; then
    SEED=(--seed demo)
fi

echo "Starting the reference back office on 127.0.0.1:9100 (HTTP on 9180) with its data in $RUN_DIR/."
echo "Demo login: merchant M0001, shop S01, user \"cashier\", password \"123456\"."
echo "The cashier windows are not built yet, so only the back office runs; stop it with Ctrl-C."
exec build/server/velmarindo-server --db "$RUN_DIR/back-office.db" --photos "$RUN_DIR/photos" \
    --port 9100 --http-port 9180 "${SEED[@]}"
