#!/usr/bin/env bash
# Runs an OpenGL test binary (CTest label "gl") with Mesa's software renderer on a virtual X server:
# the one scripts/test.sh started (Q_GL_DISPLAY), else one of its own, stopped by its process id.
# Qt's offscreen platform makes its GLX contexts through that display.
#
#   q-gl-test.sh <command...>
set -uo pipefail
export QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
if [ -n "${Q_GL_DISPLAY:-}" ]; then
  DISPLAY=$Q_GL_DISPLAY exec "$@"
fi
# Xvfb picks a free display itself and writes its number to the pipe.
fifo=$(mktemp -u "${TMPDIR:-/tmp}/q-gl-XXXXXX")
mkfifo "$fifo" || exit 2
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xpid=$!
read -r -t 20 n <"$fifo"
rm -f "$fifo"
if [ -z "${n:-}" ]; then
  echo "q-gl-test: no virtual X server" >&2
  kill "$xpid" 2>/dev/null
  exit 2
fi
export DISPLAY=":$n"
"$@" &
child=$!
trap 'kill -TERM $child 2>/dev/null' TERM INT HUP
while :; do
  wait $child
  rc=$?
  kill -0 $child 2>/dev/null || break
done
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
