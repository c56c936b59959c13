#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the test binaries, then the acceptance
# scenarios that drive the built program on a virtual X server (scripts/acceptance/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
# Test binaries in parallel; one that hangs is stopped (each runs in seconds).
rc=0
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 900 || rc=$?
scripts/acceptance/run.sh || rc=$((rc ? rc : $?))
exit "$rc"
