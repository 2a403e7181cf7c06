#!/usr/bin/env bash
# Runs a test program of the sanitized build. The leak check at its exit
# stops every thread under ptrace; now and then its own tracer dies on a
# thread that is exiting ("Tracer caught signal", "LeakSanitizer has
# encountered a fatal error"), which says nothing of the program. Only then
# is the program run once more. A leak found, or any other failure, stands.
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$out" \
   && ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$out"; then
  echo "The leak checker's own tracer failed; running the program once more."
  "$@"
  exit $?
fi
exit "$status"
