#!/usr/bin/env bash
# Times what CI does (configure, build, every test) on a fresh clone in another folder, pinned to N
# cores, first with an empty compiler cache and then again from a second clone in yet another folder
# with the cache the first run filled: that is how CI meets a submission a developer has built.
#
#   scripts/ci-time.sh [-c CORES] [-f FIRST] [-r REV] [-w WORKDIR] [-k] [-1]
#
#   -c CORES    cores to pin to (taskset) and to build with (default 2)
#   -f FIRST    first of the cores (default 0): two measurements side by side on other cores see the
#               same load
#   -r REV      commit to clone (default HEAD of this checkout; uncommitted changes are not measured)
#   -w WORKDIR  where the clones and the measurement's own cache go (default a new folder under /tmp)
#   -k          keep WORKDIR afterwards
#   -1          the cold run only
#
# Each phase runs the clone's own scripts, so older commits are measured the way their CI ran them.
# The machine's load is printed beside the figures: on a shared machine the times are only as good as it.
set -euo pipefail

cores=2 first=0 rev=HEAD work="" keep=0 runs="cold warm"
while getopts "c:f:r:w:k1" opt; do
  case $opt in
    c) cores=$OPTARG ;;
    f) first=$OPTARG ;;
    r) rev=$OPTARG ;;
    w) work=$OPTARG ;;
    k) keep=1 ;;
    1) runs=cold ;;
    *) sed -n '2,15p' "$0"; exit 2 ;;
  esac
done

# The checkout this script belongs to (or, for a copy of it, the one the current folder is in).
src=$(git -C "$(dirname "$0")" rev-parse --show-toplevel 2>/dev/null || git rev-parse --show-toplevel)
commit=$(git -C "$src" rev-parse "$rev")
available=$(nproc --all)
if ((cores < 1 || first < 0 || first + cores > available)); then
  echo "ci-time: cores $first to $((first + cores - 1)) asked, $available available" >&2
  exit 2
fi
cpus="$first-$((first + cores - 1))"
[ -n "$work" ] || work=$(mktemp -d /tmp/q-ci-time.XXXXXX)
mkdir -p "$work"
work=$(cd "$work" && pwd)
((keep)) || trap 'rm -rf "$work"' EXIT

# The measurement's own cache, empty at the start; everything else as CI has it.
export CCACHE_DIR="$work/ccache"
rm -rf "$CCACHE_DIR"
mkdir -p "$CCACHE_DIR"

loc=$(git -C "$src" grep -h -c '' "$commit" -- '*.cpp' '*.h' |
      awk '{ n += $1 } END { print n }')

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

declare -A T
# phase <run> <name> <command...>: runs the command in the clone, pinned; records wall and CPU seconds.
phase() {
  local run=$1 name=$2; shift 2
  local TIMEFORMAT='%R %U %S' times
  if [ "${T[$run.status]}" = ok ]; then
    { time { (cd "$work/$run" && taskset -c "$cpus" "$@") >> "$work/$run.log" 2>&1 ||
             T[$run.status]=FAILED; }; } 2> "$work/.time"
    read -r wall user sys < "$work/.time"
  else
    wall=0 user=0 sys=0
  fi
  T[$run.$name]=$(awk -v w="$wall" 'BEGIN { printf "%.0f", w }')
  T[$run.$name.cpu]=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", u + s }')
}

run() { # run <name>: clone, then configure / build / test as CI does
  local name=$1 dir="$work/$1"
  rm -rf "$dir"
  git clone -q --shared --no-checkout "$src" "$dir"
  git -C "$dir" checkout -q "$commit"
  echo "== $name: $dir (load $(load))"
  (cd "$dir" && scripts/setup.sh) > "$work/$name.log" 2>&1
  ccache -z > /dev/null
  T[$name.status]=ok
  # "--target help" makes the build script configure and build nothing.
  phase "$name" configure scripts/build.sh --target help
  phase "$name" build scripts/build.sh
  phase "$name" test scripts/test.sh
  T[$name.total]=$((T[$name.configure] + T[$name.build] + T[$name.test]))
  T[$name.load]=$(load)
  T[$name.ccache]=$(ccache --print-stats 2>/dev/null | awk -F'\t' '
      /^direct_cache_hit|^preprocessed_cache_hit/ { h += $2 }
      /^cache_miss/ { m += $2 } END { printf "%d hits, %d misses", h, m }')
  T[$name.tests]=$(grep -E 'tests passed|tests failed' "$work/$name.log" | tail -1 || true)
  T[$name.units]=$(grep -cE '^\[[0-9]+/[0-9]+\] Building' "$work/$name.log" || true)
  echo "   ${T[$name.status]}: configure ${T[$name.configure]} s, build ${T[$name.build]} s" \
       "(CPU ${T[$name.build.cpu]} s), test ${T[$name.test]} s (log $work/$name.log)"
}

echo "ci-time: commit $(git -C "$src" log -1 --format='%h %s' "$commit" | cut -c1-70)"
echo "ci-time: $cores cores (cpus $cpus of $available), $loc lines of C++ under src, tools, bench"
for r in $runs; do run "$r"; done

echo
printf '%-5s %9s %13s %13s %6s  %-22s %-6s %s\n' run configure "build (CPU)" "test (CPU)" total ccache units \
  "load 1/5/15 min at end"
for r in $runs; do
  printf '%-5s %8ss %6ss (%4s) %6ss (%4s) %5ss  %-22s %-6s %s\n' $r "${T[$r.configure]}" "${T[$r.build]}" \
    "${T[$r.build.cpu]}" "${T[$r.test]}" "${T[$r.test.cpu]}" "${T[$r.total]}" "${T[$r.ccache]}" \
    "${T[$r.units]}" "${T[$r.load]}"
done
for r in $runs; do echo "$r: ${T[$r.status]}; ${T[$r.tests]}"; done
awk -v b="${T[cold.build]}" -v cpu="${T[cold.build.cpu]}" -v c="${T[cold.configure]}" -v t="${T[cold.test]}" \
    -v n="$cores" -v l="$loc" 'BEGIN {
  k = l / 1000
  printf "cold build: %.1f s per thousand lines on %d cores (CPU %.1f s per thousand lines)\n", b / k, n, cpu / k
  printf "ten times the code, cold: about %.0f min (build %.0f + test %.0f + configure %.0f)\n",
         (10 * (b + t) + c) / 60, 10 * b / 60, 10 * t / 60, c / 60 }'
for r in $runs; do [ "${T[$r.status]}" = ok ] || exit 1; done
