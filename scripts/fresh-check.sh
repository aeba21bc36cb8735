#!/usr/bin/env bash
# Checks the README's two commands on a fresh minimal Debian 12, as a new developer meets them: makes a
# minbase root with debootstrap (git is all it adds), clones the committed HEAD of this checkout into it, runs
# the test command there, then the run command under xvfb-run until the cashier waits at its login window
# (with the cashier library already installed in the run's program folder, as after the first update).
# Prints how long each step took and exits non-zero when a step fails. Run by hand as root; it needs Debian's
# archive and about 10 GB of disk. Not part of the test command or CI.
#
# Usage: bash scripts/fresh-check.sh [--root DIR] [--keep] [--reuse] [--stop-after STEP] [--ccache DIR]
#   --root DIR         where the root is made (default: a new folder under /var/tmp)
#   --keep             leave the root in place at the end (it is removed otherwise)
#   --reuse            use the root already at --root: no debootstrap, no new clone
#   --stop-after STEP  end after STEP, one of: root, clone, deps, test, run (default: run)
#   --ccache DIR       let the root's builds share the compiler cache DIR (faster; not a cold build)
set -euo pipefail

STEPS=(root clone deps test run)
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
MIRROR=${FRESH_CHECK_MIRROR:-http://deb.debian.org/debian}
LOGIN_TIMEOUT=${FRESH_CHECK_LOGIN_TIMEOUT:-600}  # seconds for the run command to show the login window
SETTLE=${FRESH_CHECK_SETTLE:-5}                  # seconds it must then stay up at the login window
PROJECT=/root/velmarindo                          # the clone, inside the root

usage() {
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

ARGUMENTS=("$@")
ROOT="" KEEP=0 REUSE=0 STOP_AFTER=run CCACHE=""
while [ $# -gt 0 ]; do
    case "$1" in
        --root) ROOT=${2:?}; shift ;;
        --keep) KEEP=1 ;;
        --reuse) REUSE=1 ;;
        --stop-after) STOP_AFTER=${2:?}; shift ;;
        --ccache) CCACHE=$(cd "${2:?}" && pwd); shift ;;
        *) usage ;;
    esac
    shift
done
[[ " ${STEPS[*]} " == *" $STOP_AFTER "* ]] || usage
if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-check: run it as root (debootstrap, chroot and mounts need it)" >&2
    exit 2
fi
if [ "$REUSE" = 1 ] && { [ -z "$ROOT" ] || [ ! -x "$ROOT$PROJECT/scripts/test.sh" ]; }; then
    echo "fresh-check: --reuse needs --root naming a root that an earlier run kept" >&2
    exit 2
fi

# Everything below runs in a mount namespace of its own, so no mount can outlive the check or reach the
# host's tree.
if [ -z "${FRESH_CHECK_NAMESPACE:-}" ]; then
    FRESH_CHECK_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "${ARGUMENTS[@]}"
fi

if [ -z "$ROOT" ]; then
    ROOT=$(mktemp -d /var/tmp/velmarindo-fresh.XXXXXX)
else
    mkdir -p "$ROOT"
    ROOT=$(cd "$ROOT" && pwd)
fi
[ "$ROOT" != / ] || usage

MOUNTS=()  # mounted, in order
STEP_PID=""  # the step running now
TIMES=()

# Ends a process and everything it started, children first.
killTree() {
    local child
    for child in $(pgrep -P "$1"); do killTree "$child"; done
    kill -TERM "$1" 2>/dev/null
}

# Ends the processes still running inside the root (started by this check), unmounts, removes the root.
cleanup() {
    local status=$?
    set +e
    if [ -n "$STEP_PID" ]; then
        killTree "$STEP_PID"
        wait "$STEP_PID" 2>/dev/null
    fi
    for link in /proc/[0-9]*/root; do
        if [ "$(readlink "$link" 2>/dev/null)" = "$ROOT" ]; then
            pid=${link#/proc/}
            kill -KILL "${pid%/root}" 2>/dev/null
        fi
    done
    sleep 0.2
    for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do
        umount "${MOUNTS[i]}" 2>/dev/null || umount -l "${MOUNTS[i]}"
    done
    if [ "$KEEP" = 0 ] && [ -d "$ROOT" ]; then
        if findmnt -rn -o TARGET | grep -q "^$ROOT/"; then
            echo "fresh-check: something is still mounted under $ROOT; not removing it" >&2
        else
            rm -rf --one-file-system "$ROOT"
        fi
    elif [ -d "$ROOT" ]; then
        echo "fresh-check: the root stays at $ROOT"
    fi
    report
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

report() {
    [ ${#TIMES[@]} -gt 0 ] || return 0
    echo "fresh-check: time taken"
    printf '  %s\n' "${TIMES[@]}"
}

mountInRoot() {  # mount ARGS... TARGET (relative to the root)
    local target="$ROOT/${*: -1}"
    mkdir -p "$target"
    mount "${@:1:$#-1}" "$target"
    MOUNTS+=("$target")
}

mountSystem() {
    mountInRoot -t proc proc /proc
    mountInRoot -t sysfs sysfs /sys
    mountInRoot --bind /dev /dev
    mountInRoot --bind /dev/pts /dev/pts
    mountInRoot -t tmpfs -o mode=1777 shm /dev/shm
    if [ -n "$CCACHE" ]; then mountInRoot --bind "$CCACHE" /root/.cache/ccache; fi
    cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
}

# Runs a command line inside the root, in the clone, with a clean environment.
inRoot() {
    chroot "$ROOT" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM="${TERM:-dumb}" "$@"
}

# NAME COMMAND...: runs a step and records how long it took. The step runs in the background, so that an
# interrupt reaches the clean-up at once.
timed() {
    local name=$1
    shift
    local start=$SECONDS
    echo "fresh-check: == $name"
    "$@" &
    STEP_PID=$!
    if wait "$STEP_PID"; then
        STEP_PID=""
        TIMES+=("$(printf '%-6s %5d s  ok' "$name" $((SECONDS - start)))")
    else
        STEP_PID=""
        TIMES+=("$(printf '%-6s %5d s  FAILED' "$name" $((SECONDS - start)))")
        echo "fresh-check: step $name failed" >&2
        exit 1
    fi
    if [ "$name" = "$STOP_AFTER" ]; then exit 0; fi
}

makeRoot() {
    if ! command -v debootstrap >/dev/null; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
    fi
    debootstrap --variant=minbase --include=git bookworm "$ROOT" "$MIRROR"
    # A Debian 12 installation follows its point updates and security fixes.
    cat >"$ROOT/etc/apt/sources.list" <<SOURCES
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
    # Services that packages install are not started inside the root.
    printf '#!/bin/sh\nexit 101\n' >"$ROOT/usr/sbin/policy-rc.d"
    chmod 755 "$ROOT/usr/sbin/policy-rc.d"
}

cloneProject() {
    local head
    head=$(git -C "$SOURCE" rev-parse HEAD)
    if [ -n "$(git -C "$SOURCE" status --porcelain)" ]; then
        echo "fresh-check: uncommitted changes in $SOURCE are not part of the check"
    fi
    rm -rf "$ROOT$PROJECT"
    git clone --quiet --no-checkout "$SOURCE" "$ROOT$PROJECT"
    git -C "$ROOT$PROJECT" checkout --quiet --detach "$head"
    echo "fresh-check: cloned $head"
}

# A display number and two TCP ports that nothing on this machine uses: the root shares the host's network.
freeDisplay() {
    for n in $(seq 140 199); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "$ROOT/tmp/.X$n-lock" ] &&
            ! grep -q "/tmp/.X11-unix/X$n\$" /proc/net/unix; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

freePort() {  # a port above $1 with no listener
    for ((port = $1; port < $1 + 500; port++)); do
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

# The run command under a virtual display: it must show the login window and stay there. The run is ended
# afterwards either way.
runToLogin() {
    if checkLogin; then
        stopRun
        return 0
    fi
    stopRun
    return 1
}

RUN_PID=""

stopRun() {
    [ -n "$RUN_PID" ] || return 0
    # The run may have ended already: a kill or wait that finds nothing is not a failure.
    kill -TERM -- "-$RUN_PID" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$RUN_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$RUN_PID" 2>/dev/null || true
    wait "$RUN_PID" 2>/dev/null || true
    RUN_PID=""
}

# The program folder of the run command as it is once the cashier library's first update was accepted
# (the first run shows the update window and waits for "升级"), so the launcher hands over to the login
# window at once.
installLibrary() {
    local program="$ROOT$PROJECT/run/program" library="$ROOT$PROJECT/build/program/libvelmarindo.so" sha
    sha=$(sha256sum "$library" | cut -d' ' -f1)
    mkdir -p "$program"
    cp "$library" "$program/"
    printf '%s\n' '<?xml version="1.0" encoding="GB2312" standalone="yes" ?>' '<update>' '<ver value="1"/>' \
        '<file>' "<item ver=\"${sha:0:12}\" sha256=\"$sha\">libvelmarindo.so</item>" '</file>' \
        '<server value="http://127.0.0.1/update/server.xml"/>' '</update>' >"$program/update.xml"
}

checkLogin() {
    local display protocolPort httpPort trace=/tmp/fresh-check-trace
    installLibrary
    display=$(freeDisplay)
    protocolPort=$(freePort 19100)
    httpPort=$(freePort $((protocolPort + 1)))
    rm -f "$ROOT$trace"
    setsid chroot "$ROOT" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        VELMARINDO_TRACE_FILE="$trace" PROTOCOL_PORT="$protocolPort" HTTP_PORT="$httpPort" \
        bash -c "cd $PROJECT && exec xvfb-run -n $display -s '-screen 0 1280x800x24' bash scripts/run.sh" \
        >"$ROOT/tmp/fresh-check-run.log" 2>&1 &
    RUN_PID=$!
    local deadline=$((SECONDS + LOGIN_TIMEOUT))
    until grep -q '^window-shown login ' "$ROOT$trace" 2>/dev/null; do
        if ! kill -0 "$RUN_PID" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
            echo "fresh-check: the login window did not show; the run command said:" >&2
            tail -n 30 "$ROOT/tmp/fresh-check-run.log" >&2
            return 1
        fi
        sleep 1
    done
    echo "fresh-check: $(grep '^window-shown login ' "$ROOT$trace" | head -n 1) (ms after the cashier started)"
    sleep "$SETTLE"
    if ! kill -0 "$RUN_PID" 2>/dev/null; then
        echo "fresh-check: the cashier ended instead of waiting at the login window:" >&2
        tail -n 30 "$ROOT/tmp/fresh-check-run.log" >&2
        return 1
    fi
    if grep -v '^window-shown login ' "$ROOT$trace" | grep -q .; then
        echo "fresh-check: another window came up: $(cat "$ROOT$trace")" >&2
        return 1
    fi
    echo "fresh-check: the cashier waits at the login window"
}

echo "fresh-check: root $ROOT"
if [ "$REUSE" = 0 ]; then
    timed root makeRoot
fi
mountSystem
if [ "$REUSE" = 0 ]; then
    timed clone cloneProject
fi
timed deps inRoot bash -c "cd $PROJECT && bash scripts/install-deps.sh"
timed test inRoot bash -c "cd $PROJECT && bash scripts/test.sh"
timed run runToLogin
