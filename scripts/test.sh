#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
# Test binaries in parallel; one that hangs is stopped (each runs in seconds).
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300
