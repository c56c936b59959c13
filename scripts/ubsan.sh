#!/usr/bin/env bash
# Builds the test binaries that drive dialogs and the whole program with the undefined-behaviour
# sanitizer's dynamic-type checks (build-ubsan/, Q_UBSAN_VPTR) and runs them: a report fails the run.
# The compiler cache makes this second build cheap where the first one ran. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
tests=(q_platform_gui q_ui_dialogs q_document_dialogs q_parameter_dialogs q_operator_dialogs q_settings_dialogs
       q_shapes_dialogs q_formats_dialogs q_results_dialogs q_instruments_dialogs q_automation_dialogs q_app)
if [ ! -f build-ubsan/build.ninja ]; then
  # No benchmarks: they are not run here.
  cmake -S . -B build-ubsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ_UBSAN_VPTR=ON -DQ_DEBUG_INFO=line \
        -DQ_BENCHMARKS=OFF >/dev/null
fi
cmake --build build-ubsan -j "$(nproc)" --target "${tests[@]/%/_tests}"
regex="^($(IFS='|'; echo "${tests[*]}"))(_[0-9]+)?\$"
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1" \
  ctest --test-dir build-ubsan --output-on-failure -j "$(nproc)" --timeout 900 -R "$regex" "$@"
