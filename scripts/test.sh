#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the test binaries, then the acceptance
# scenarios that drive the built program on a virtual X server (scripts/acceptance/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
# The OpenGL tests (label "gl") share one virtual X server, on a display Xvfb picks itself; stopped by
# its process id. Without it each starts its own (cmake/q-gl-test.sh).
gl_fifo=$(mktemp -u) && mkfifo "$gl_fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$gl_fifo" >/dev/null 2>&1 &
gl_pid=$!
trap 'kill "$gl_pid" 2>/dev/null' EXIT
if read -r -t 20 gl_display <"$gl_fifo"; then export Q_GL_DISPLAY=":$gl_display"; fi
rm -f "$gl_fifo"
# Test binaries in parallel; one that hangs is stopped (each runs in seconds).
rc=0
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 900 || rc=$?
# The dialog and whole-program tests again, built with the dynamic-type checks of the undefined-behaviour
# sanitizer (build-ubsan/).
scripts/ubsan.sh || rc=$((rc ? rc : $?))
scripts/acceptance/run.sh || rc=$((rc ? rc : $?))
exit "$rc"
