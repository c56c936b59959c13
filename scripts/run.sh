#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Until the program exists it builds the
# deliverables that do and says which.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -x build/bin/quorlands ]; then
  exec build/bin/quorlands "$@"
fi
echo "The program is not built yet. Deliverables built in build/bin:"
found=0
for f in build/bin/libVelkAPI.so build/bin/libKXCVelk.so build/bin/libBrovella.so build/bin/libAmbrule.so build/bin/libKellant.so; do
  if [ -e "$f" ]; then echo "  $f"; found=1; fi
done
[ "$found" = 1 ] || echo "  (none yet: only the libraries under build/lib)"
