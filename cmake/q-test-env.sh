#!/usr/bin/env bash
# Runs one test binary in folders of its own (see QModule.cmake).
#
#   q-test-env.sh <test environment root> <binary> <arguments...>
#
# The binary gets a fresh folder <root>/<binary name>/run-XXXXXX holding its temporary folder (TMPDIR:
# the trace log, lock files, anything a test puts there), its settings folder (QUORLANDS_REGISTRY) and
# a home (HOME, XDG_CONFIG_HOME), so that no two binaries, and no two runs of the suite, share a file,
# and no test reaches the user's own settings. A passing run's folder is removed; a failing one's is
# kept for a look.
set -uo pipefail

root=$1
shift
name=$(basename "$1")
mkdir -p "$root/$name" || exit 1
dir=$(mktemp -d "$root/$name/run-XXXXXX") || exit 1
# Readable by others (closed to their writes), so that a test that drops to another user to see a
# refusal can still reach its files.
chmod 755 "$dir" && mkdir -m 755 "$dir/tmp" && mkdir -m 700 "$dir/settings" "$dir/home" "$dir/home/.config" "$dir/home/.local" || exit 1
# The user's data folder too (mini-macros, document backups).
export TMPDIR="$dir/tmp" QUORLANDS_REGISTRY="$dir/settings" HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" \
       XDG_DATA_HOME="$dir/home/.local/share"
# The source root, for tests that read the sources or a script beside them: a binary runs in a working
# folder of its own under the build, which need not lie in the source tree.
[ -n "${Q_SOURCE_DIR:-}" ] || export Q_SOURCE_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# CTest stops a binary that runs too long by signalling this script: pass it on.
"$@" &
child=$!
trap 'kill -TERM $child 2>/dev/null' TERM INT HUP
while :; do
  wait $child
  rc=$?
  kill -0 $child 2>/dev/null || break  # a trapped signal ended the wait, not the child
done
[ "$rc" -eq 0 ] && rm -rf "$dir"
exit $rc
