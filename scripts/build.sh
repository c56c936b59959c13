#!/usr/bin/env bash
# Configures (once) and builds into build/. Extra arguments go to the build tool. The settings that make
# the build fast (compiler cache, unity batches, precompiled headers, debug info) are in
# cmake/QBuild.cmake, so a build configured by hand gets them too.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j "$(nproc)" "$@"
