#!/usr/bin/env bash
# Runs the system: the reference back office with demo data on loopback, and the cashier against it.
# The cashier starts as it does at a counter: `update` in the program folder checks the back office for
# updates, brings libvelmarindo.so up to date and hands over to it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "There is no display to show the cashier's windows on."
    echo "Run it on a desktop, or under a virtual display, for example:"
    echo "    xvfb-run -a -s '-screen 0 1280x800x24' bash scripts/run.sh"
    exit 2
fi

bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j2

RUN_DIR=${RUN_DIR:-run}
PROTOCOL_PORT=${PROTOCOL_PORT:-9100}
HTTP_PORT=${HTTP_PORT:-9180}
mkdir -p "$RUN_DIR"
RUN_DIR=$(cd "$RUN_DIR" && pwd)
SEED=()
if [ ! -f "$RUN_DIR/back-office.db" ]; then
    SEED=(--seed demo)
fi

# The release: the build's program folder, which the back office serves under /update/, with the server.xml
# that lists its cashier library (the version is the start of the library's SHA-256, so every build that
# changes the library is an update).
RELEASE="$ROOT/$BUILD_DIR/program"
UPDATE_URL="http://127.0.0.1:$HTTP_PORT/update/server.xml"
LIBRARY_SHA256=$(sha256sum "$RELEASE/libvelmarindo.so" | cut -d' ' -f1)
cat >"$RELEASE/server.xml" <<XML
<?xml version="1.0" encoding="GB2312" standalone="yes" ?>
<update>
<ver value="1"/>
<file>
<item ver="${LIBRARY_SHA256:0:12}" sha256="$LIBRARY_SHA256">libvelmarindo.so</item>
</file>
<server value="$UPDATE_URL"/>
</update>
XML

# The key that signs the release list, made on first use and kept with the run's data; the back office signs
# the server.xml it serves with it, and the program folder pins its public key.
UPDATE_KEYS="$RUN_DIR/update-key"
if [ ! -f "$UPDATE_KEYS/update.key" ]; then
    "$BUILD_DIR/server/velmarindo-server" --make-update-key "$UPDATE_KEYS"
fi

# The back office, in the background for as long as the cashier runs.
LOG="$RUN_DIR/back-office.log"
: >"$LOG"
"$BUILD_DIR/server/velmarindo-server" --db "$RUN_DIR/back-office.db" --photos "$RUN_DIR/photos" \
    --updates "$RELEASE" --update-key "$UPDATE_KEYS/update.key" \
    --port "$PROTOCOL_PORT" --http-port "$HTTP_PORT" "${SEED[@]}" >"$LOG" 2>&1 &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null; wait "$SERVER" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q '^listening' "$LOG" && break
    if ! kill -0 "$SERVER" 2>/dev/null; then
        echo "The back office did not start:"
        cat "$LOG"
        exit 1
    fi
    sleep 0.1
done
grep -q '^listening' "$LOG" || { echo "The back office did not start in time; see $LOG."; exit 1; }

# The program folder, as installed at a counter: the launcher, the pinned update key, its update.xml and the
# settings files. The cashier library comes in through the launcher's update.
PROGRAM="$RUN_DIR/program"
mkdir -p "$PROGRAM"
cmp -s "$RELEASE/update" "$PROGRAM/update" || cp "$RELEASE/update" "$PROGRAM/update"
cmp -s "$UPDATE_KEYS/update.pub" "$PROGRAM/update.pub" || cp "$UPDATE_KEYS/update.pub" "$PROGRAM/update.pub"
if [ ! -f "$PROGRAM/update.xml" ]; then
    printf '<?xml version="1.0" encoding="GB2312" standalone="yes" ?>\n<update>\n<ver value="1"/>\n<file/>\n<server value="%s"/>\n</update>\n' \
        "$UPDATE_URL" >"$PROGRAM/update.xml"
else
    # The back office's HTTP port may have changed since the last run.
    sed -i -E "s#<server value=\"[^\"]*\"#<server value=\"$UPDATE_URL\"#" "$PROGRAM/update.xml"
fi
iconv -f UTF-8 -t GBK >"$PROGRAM/isp.xml" <<XML
<?xml version="1.0" encoding="GBK"?>
<ISP>
    <demo TABLE_DATA_SERVER_IP="127.0.0.1" TABLE_DATA_SERVER_PORT="$PROTOCOL_PORT" UPLOAD_HOST="127.0.0.1:$HTTP_PORT" UPLOAD_URL="/upload">本机演示服务器</demo>
</ISP>
XML
if [ ! -f "$PROGRAM/pelgo.ini" ]; then
    # Receipts are also written as PDF files into the run folder, so they can be seen without a printer.
    mkdir -p "$RUN_DIR/receipts"
    printf '[SYS_CHECK]\r\nPRINT=0\r\nBALANCE=0\r\nSCREEN=0\r\nRECEIPT_PDF_DIR=%s\r\n' "$RUN_DIR/receipts" \
        >"$PROGRAM/pelgo.ini"
fi
if [ ! -f "$PROGRAM/user.ini" ]; then
    printf '[CONNECT]\r\nPROXY=0\r\n' >"$PROGRAM/user.ini"
fi

echo "Back office: 127.0.0.1:$PROTOCOL_PORT (HTTP on $HTTP_PORT), data in $RUN_DIR/, log in $LOG."
echo "The first time, and after a build that changed the cashier library, the update window lists it:"
echo "\"升级\" installs it from the back office into $PROGRAM/ and the login window opens."
echo "Log in with user \"cashier\" and password \"123456\" (merchant M0001, shop S01), then choose"
echo "\"会员系统消费收银\" for the membership console: right-click it for its menu, \"退出系统\" ends the run;"
echo "or \"进销存商超前台收银\" for the sales window: type a code (10001 to 10057, or a 690... barcode) and"
echo "Enter, \"+\" checks out (member card 100001, password 123456). Receipts go to $RUN_DIR/receipts/."
echo "\"会员开卡\" registers a member; its camera is /dev/video0, or the demo photos when there is none."
echo "The merchant's web back office (\"后台管理\" opens it too): http://127.0.0.1:$HTTP_PORT/corp/login.jsp"
echo "(user \"admin\", password \"123456\"): the day's takings, bookings, members, products, stock, commissions."
export VELMARINDO_BACK_OFFICE_URL=${VELMARINDO_BACK_OFFICE_URL:-http://127.0.0.1:$HTTP_PORT}
# Without a webcam, the photo dialog plays two demo photos as its camera.
if [ ! -e /dev/video0 ] && [ -z "${VELMARINDO_CAMERA_FRAMES:-}" ]; then
    export VELMARINDO_CAMERA_FRAMES="$ROOT/server/demo-photos/m0001.jpg:$ROOT/server/demo-photos/m0002.jpg"
fi
cd "$PROGRAM"
./update
