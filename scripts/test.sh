#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; then builds the same suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in its own folder and runs it again (VUNO_SKIP_SANITIZE=1 leaves that out).
# Ends with the summary of CTest's last run; any failure exits non-zero.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

# Runs every test of the build folder; `what` names the run in the failure line.
run_tests() {
  local what="$1"
  cd "$BUILD_DIR" || fail "$what (no build folder)"
  QT_QPA_PLATFORM=offscreen VUNO_NET_LOOPBACK_ONLY=1 LC_ALL=C.UTF-8 LANG=C.UTF-8 \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600 || fail "$what (ctest: the failures are listed above)"
}

install_packages
fetch_npm
mkdir -p "$BUILD_DIR"
configure
build
run_tests tests

[ -n "${VUNO_SKIP_SANITIZE:-}" ] && exit 0
# The benchmarks are not run here: the sanitized build leaves them out.
BUILD_DIR="$SANITIZE_BUILD_DIR"
mkdir -p "$BUILD_DIR"
configure -DVUNO_SANITIZE=ON -DVUNO_BENCH=OFF
build
run_tests "sanitized tests"
