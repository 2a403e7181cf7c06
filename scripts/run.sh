#!/usr/bin/env bash
# Installs what is missing, builds the app and the service (not the tests), starts the local stand-in service and the
# app against it. Without a display the app runs under xvfb-run.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

install_packages
fetch_npm
mkdir -p "$BUILD_DIR"
configure
build --target vuno vuno-service

data_dir="${VUNO_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/Vuno/Vuno}"
mkdir -p "$data_dir" && chmod 700 "$data_dir"

service_pid=""
if [ -x "$BUILD_DIR/service/vuno-service" ] && [ -z "${VUNO_SERVICE_URL:-}" ]; then
  port_file="$(mktemp)"
  "$BUILD_DIR/service/vuno-service" --port 0 --data "$data_dir/standin-service.sqlite" >"$port_file" 2>&1 &
  service_pid=$!
  trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; rm -f "$port_file"' EXIT
  for _ in $(seq 1 50); do
    port="$(grep -oE 'listening on 127\.0\.0\.1:[0-9]+' "$port_file" | grep -oE '[0-9]+$' | head -n 1)"
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "${port:-}" ] || fail "service (the stand-in service did not start)"
  export VUNO_SERVICE_URL="http://127.0.0.1:$port/"
  echo "Stand-in service on $VUNO_SERVICE_URL (its console: $port_file)"
  # There is no SMS: show the sign-up codes the service prints, while it runs.
  tail -n +1 -f --pid="$service_pid" "$port_file" 2>/dev/null | grep --line-buffered '^code for' &
fi

app="$BUILD_DIR/src/vuno"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the app under xvfb-run."
  xvfb-run -a -s "-screen 0 1280x900x24" "$app" "$@"
else
  "$app" "$@"
fi
