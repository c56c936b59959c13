#!/usr/bin/env bash
# Runs the acceptance scenarios on a virtual X server of their own: starts Xvfb on a free display and a
# window manager on it, runs the scenarios against build/bin/quorlands, and stops both by process id
# whatever happens. Screenshots go to build/acceptance/<scenario>/.
#   [ACCEPTANCE_DISPLAY=<n>] scripts/acceptance/run.sh [scenario ...]
set -uo pipefail
cd "$(dirname "$0")/../.."
program=${ACCEPTANCE_PROGRAM:-build/bin/quorlands}
[ -x "$program" ] || { echo "acceptance: $program is not built" >&2; exit 2; }

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display nobody holds: no lock file and no socket. Xvfb takes the lock itself, so two runs that
# picked the same number find out below and the second tries the next one.
# ACCEPTANCE_DISPLAY=<n> pins the number (a machine where numbers are handed out).
display=""
for n in ${ACCEPTANCE_DISPLAY:-$(seq 40 99)}; do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    pids+=("$pid")
    display=":$n"
    break
  fi
  wait "$pid" 2>/dev/null
done
[ -n "$display" ] || { echo "acceptance: no free X display" >&2; exit 2; }
export DISPLAY=$display

openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

echo "acceptance scenarios on $DISPLAY"
# The scenarios limit every step and every scenario; this limit only catches a stuck harness.
timeout -k 5 1800 python3 scripts/acceptance/run.py --program "$program" --out build/acceptance "$@"
rc=$?
[ "$rc" -eq 124 ] && echo "acceptance: the scenarios ran longer than 1800 s and were stopped" >&2
exit "$rc"
