#!/usr/bin/env bash
# Builds the test binaries that drive dialogs and the whole program with the undefined-behaviour
# sanitizer's dynamic-type checks (build-ubsan/, Q_UBSAN_VPTR) and runs them: a report fails the run.
# The compiler cache makes this second build cheap where the first one ran; the window-free libraries and
# the test binaries' own code come from the main build as they are (Q_REUSE_LIBS).
#
#   scripts/ubsan.sh [--build-only | --test-only] [ctest arguments...]
#
# --build-only builds and runs nothing; --test-only runs what an earlier --build-only built (the README's
# test command builds it beside other work, then runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
step=all
case ${1:-} in
  --build-only) step=build; shift ;;
  --test-only) step=test; shift ;;
esac
tests=(q_platform_gui q_ui_dialogs q_document_dialogs q_parameter_dialogs q_operator_dialogs q_settings_dialogs
       q_shapes_dialogs q_formats_dialogs q_results_dialogs q_instruments_dialogs q_automation_dialogs q_app)
if [ "$step" != test ]; then
  # The folders without window code link the main build's libraries (Q_REUSE_LIBS): build those first.
  scripts/build.sh
  if [ ! -f build-ubsan/build.ninja ] || ! grep -qx "Q_REUSE_LIBS:PATH=$PWD/build" build-ubsan/CMakeCache.txt; then
    # No benchmarks: they are not run here.
    cmake -S . -B build-ubsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ_UBSAN_VPTR=ON -DQ_DEBUG_INFO=line \
          -DQ_BENCHMARKS=OFF -DQ_REUSE_LIBS="$PWD/build" >/dev/null
  fi
  cmake --build build-ubsan -j "${Q_BUILD_JOBS:-$(nproc)}" --target "${tests[@]/%/_tests}"
fi
[ "$step" = build ] && exit 0
regex="^($(IFS='|'; echo "${tests[*]}"))(_[0-9]+)?\$"
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1" \
  ctest --test-dir build-ubsan --output-on-failure -j "${Q_TEST_JOBS:-$(nproc)}" --timeout 900 -R "$regex" "$@"
