#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Ends with CTest's summary.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

install_packages
fetch_npm
mkdir -p "$BUILD_DIR"
configure
build

cd "$BUILD_DIR" || fail "tests (no build folder)"
export QT_QPA_PLATFORM=offscreen
export VUNO_NET_LOOPBACK_ONLY=1
export LC_ALL=C.UTF-8 LANG=C.UTF-8
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 || fail "tests (ctest: the failures are listed above)"
