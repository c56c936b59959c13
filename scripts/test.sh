#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the test binaries, the dialog and whole-program
# tests again with the dynamic-type checks (scripts/ubsan.sh), and the acceptance scenarios that drive the
# built program on a virtual X server (scripts/acceptance/run.sh).
#
# The tests spend most of their time waiting (on windows, peers, timers), the builds none: so after the
# main build the test binaries run more at once than there are cores, while the sanitizer build takes
# the processor time they leave (at the lowest priority, so the tests never wait for it) and then runs
# its tests beside them; the scenarios then run as many at once as the machine has room for. Each
# part's output is kept in build/test-logs/ and printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cores=$(nproc)
# At once: twice the cores, at least 4 (a test binary uses about a quarter of a core on average).
jobs=$((cores * 2)); ((jobs >= 4)) || jobs=4
logs=build/test-logs
rm -rf "$logs" && mkdir -p "$logs"

# The OpenGL tests (label "gl") share one virtual X server, on a display Xvfb picks itself; stopped by
# its process id. Without it each starts its own (cmake/q-gl-test.sh).
gl_fifo=$(mktemp -u) && mkfifo "$gl_fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$gl_fifo" >/dev/null 2>&1 &
gl_pid=$!
pids=()
trap 'kill "$gl_pid" "${pids[@]}" 2>/dev/null' EXIT
if read -r -t 20 gl_display <"$gl_fifo"; then export Q_GL_DISPLAY=":$gl_display"; fi
rm -f "$gl_fifo"

# The sanitizer tree has a program folder of its own (build-ubsan/bin): its tests run beside the others.
(nice -n 19 scripts/ubsan.sh --build-only > "$logs/ubsan-build.log" 2>&1 &&
 Q_TEST_JOBS=$jobs scripts/ubsan.sh --test-only > "$logs/ubsan.log" 2>&1) &
ubsan=$!
pids+=("$ubsan")

rc=0
# One binary that hangs is stopped (each runs in seconds to a few minutes).
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900 > "$logs/ctest.log" 2>&1 || rc=$?
cat "$logs/ctest.log"
# The scenarios after the test binaries: some write beside the program (build/bin), where tests read.
# As many at once as the machine has free cores and memory for when they start (ACCEPTANCE_JOBS says
# otherwise): a scenario drives a real display and waits on it, and on a busy machine too many at once
# wait out their bounds.
scripts/acceptance/run.sh > "$logs/acceptance.log" 2>&1 || rc=$((rc ? rc : $?))

ubsan_rc=0
wait "$ubsan" || ubsan_rc=$?
if [ -f "$logs/ubsan.log" ]; then cat "$logs/ubsan.log"; else cat "$logs/ubsan-build.log"; fi
rc=$((rc ? rc : ubsan_rc))
cat "$logs/acceptance.log"
exit "$rc"
