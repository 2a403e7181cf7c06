# Shared steps of scripts/test.sh and scripts/run.sh. Source it; do not run it.
# Each step prints one clear line naming itself when it fails.

VUNO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VUNO_BUILD_DIR:-$VUNO_ROOT/build}"
# The build with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test.sh).
SANITIZE_BUILD_DIR="${VUNO_SANITIZE_BUILD_DIR:-$VUNO_ROOT/build-sanitize}"

# Debian 12 packages the build, the tests and the demo need.
VUNO_PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  nodejs npm
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev qt6-connectivity-dev
  qt6-translations-l10n libqt6svg6 libqt6sql6-sqlite libqt6opengl6-dev
  libgl-dev libglx-dev libxkbcommon-dev
  nlohmann-json3-dev libcpp-httplib-dev libzxing-dev qtkeychain-qt6-dev
  libsqlite3-dev zlib1g-dev woff2
  qt6-multimedia-dev poppler-utils zbar-tools ccache ninja-build mold
  xvfb xauth
)

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${VUNO_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  # nodejs/npm may come from elsewhere; only ask Debian for them when absent.
  if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
    local kept=()
    for p in "${missing[@]}"; do
      [ "$p" = nodejs ] || [ "$p" = npm ] || kept+=("$p")
    done
    missing=("${kept[@]}")
  fi
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null || fail "package install (apt-get update)"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null \
      || fail "package install (apt-get install ${missing[*]})"
  fi
}

fetch_npm() {
  cd "$VUNO_ROOT" || fail "npm (no project folder)"
  if [ ! -d node_modules/@fontsource/poppins ] || [ ! -d node_modules/@fontsource/merriweather ] \
     || [ ! -d node_modules/@fortawesome/fontawesome-free ] || [ package-lock.json -nt node_modules ]; then
    npm ci --no-audit --no-fund --loglevel=error >/dev/null || fail "npm (npm ci: fetching the font packages)"
    touch node_modules
  fi
}

configure() {
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  # A folder configured by an older script used Make; Ninja cannot take it over.
  if [ -f "$BUILD_DIR/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$BUILD_DIR/CMakeCache.txt"; then
    rm -rf "${BUILD_DIR:?}"/* || fail "configure (clearing $BUILD_DIR)"
  fi
  # The compiler cache is set up by CMakeLists.txt (ccache, when installed).
  cmake -S "$VUNO_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${VUNO_BUILD_TYPE:-RelWithDebInfo}" \
    -DVUNO_WERROR="$werror" "$@" >"$BUILD_DIR/configure.log" 2>&1 \
    || { cat "$BUILD_DIR/configure.log" >&2; fail "configure (cmake)"; }
}

build() {
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" "$@" || fail "build"
}
