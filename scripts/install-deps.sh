#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs to build, test and run. Idempotent: packages that are
# already installed are skipped, and apt is not touched when nothing is missing. Packages are installed
# without their recommendations, so everything that is needed is named here, including what Debian only
# recommends (scripts/fresh-check.sh proves the list on a minimal Debian 12).
set -euo pipefail

PACKAGES=(
    # build
    cmake ninja-build g++ clang pkg-config ccache
    # sanitizer and libFuzzer runtimes of the fuzzing build
    libclang-rt-14-dev
    # libraries
    libpugixml-dev libssl-dev libsqlite3-dev libcpp-httplib-dev libcjson-dev libcurl4-openssl-dev
    # the back office's web sign-in hashes passwords with Argon2id
    libsodium-dev
    # windows
    qt6-base-dev libgl-dev fonts-wqy-microhei xvfb
    # xvfb-run calls xauth; fontconfig builds the font cache the 宋体 alias resolves through
    xauth fontconfig
    # tests and benchmarks (openssl: its command-line tool checks the update signatures)
    libgtest-dev libgmock-dev libbenchmark-dev poppler-utils libjpeg62-turbo-dev openssl
    # the web back office's tests drive a real headless browser
    chromium chromium-driver python3-selenium
    # real peers for the connection tests
    dante-server tinyproxy
)

missing=()
for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
