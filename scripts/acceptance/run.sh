#!/usr/bin/env bash
# Runs the acceptance scenarios against build/bin/quorlands, side by side: each on a virtual X server
# (Xvfb) and window manager of its own, which run.py starts on a free display and stops by process id
# whatever happens. Screenshots go to build/acceptance/<scenario>/.
#   [ACCEPTANCE_JOBS=<n>] [ACCEPTANCE_DISPLAY="<n> ..."] scripts/acceptance/run.sh [scenario ...]
# ACCEPTANCE_JOBS: how many at once (default: as many as the machine's free cores, at a scenario's
# measured share of a core, and free memory hold when the run starts; the log says which and why);
# ACCEPTANCE_DISPLAY: the display numbers to use (a machine where numbers are handed out).
set -uo pipefail
cd "$(dirname "$0")/../.."
program=${ACCEPTANCE_PROGRAM:-build/bin/quorlands}
[ -x "$program" ] || { echo "acceptance: $program is not built" >&2; exit 2; }

# The scenarios limit every step and every scenario, the runner every scenario's process, and run.py
# stops a run in which no scenario ends for long; this limit only catches a harness stuck where run.py
# cannot see it (every scenario two at a time takes under an hour). In the foreground, so that Ctrl-C
# reaches run.py, which then stops what it started.
timeout --foreground -k 30 14400 python3 scripts/acceptance/run.py --program "$program" --out build/acceptance "$@"
rc=$?
[ "$rc" -eq 124 ] && echo "acceptance: the scenarios ran longer than 14400 s and were stopped" >&2
exit "$rc"
