#!/usr/bin/env bash
# Compiler launcher of every compilation (see QBuild.cmake).
#
#   q-compile.sh <source root> <cache size> <ccache or -> <compiler> <arguments...>
#
# 1. The compiler cache, set up to hit across folders: paths under the source root are hashed relative,
#    and the compiler maps the root out of what it records (-ffile-prefix-map), so the folder itself need
#    not be hashed.
# 2. A unity batch whose files do not compile together (two files of a folder with the same file-local
#    name) is compiled file by file and the objects are joined into the batch's object, with a warning
#    naming the batch: the build stays green and the clash is there to be fixed (q_unity_exclude).
# 3. A unity batch names its members by absolute path, so its text differs in every clone: the cache's
#    direct mode, which hashes the text, would miss and leave the slower preprocessed mode (the whole
#    batch preprocessed on every hit) to find the object. The batch is compiled from a copy that names
#    them from the source root, found through -iquote (a path the cache sees relative to the root); the
#    copy is rewritten only when it changes.
set -uo pipefail

root=$1 size=$2 cache=$3
shift 3
if [ "$cache" != - ]; then
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
  # pch_defines, time_macros: needed with precompiled headers; include_file_*time: the build writes the
  # precompiled header just before its users compile.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-$size}"
  # A hit hashes every header the unit reads (the system's and the toolkit's, a precompiled header of
  # over 100 MB): the inode cache keeps those hashes, which took a hit from about 1 s to 0.15 s here.
  export CCACHE_INODECACHE="${CCACHE_INODECACHE:-true}"
  compile=("$cache" "$@")
else
  compile=("$@")
fi

# Which source, object and dependency file, if this is a unity batch.
args=("$@")
src="" out="" dep=""
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    -c) src=${args[i + 1]:-} ;;
    -o) out=${args[i + 1]:-} ;;
    -MF) dep=${args[i + 1]:-} ;;
  esac
done
case $src in
  */Unity/unity_*) ;;
  *) exec "${compile[@]}" ;;
esac

# Unity batches from a copy that names the members from the source root (3. above). Members the build
# generates (under the build folder, the working folder here) keep their absolute names: ninja knows them
# by those, and a dependency recorded under another name would not be rebuilt after their generator ran.
rel=${src%.*}.rel.${src##*.}
sed -e "\|^#include \"$PWD/|b" -e "s|^#include \"$root/|#include \"|" "$src" > "$rel.new"
if cmp -s "$rel.new" "$rel"; then rm -f "$rel.new"; else mv -f "$rel.new" "$rel"; fi
for ((i = 0; i < ${#compile[@]}; i++)); do
  [ "${compile[i]}" = "$src" ] && compile[i]=$rel
done
compile+=(-iquote "$root")

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
if "${compile[@]}" 2> "$errors"; then
  cat "$errors" >&2
  exit 0
fi

# One by one, with the same options; the first error of the batch says what clashed.
members=()
while IFS= read -r line; do
  members+=("$line")
done < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$src")
if ((${#members[@]} == 0)); then
  cat "$errors" >&2
  exit 1
fi
objects=()
status=0
for ((m = 0; m < ${#members[@]}; m++)); do
  one=()
  for ((i = 0; i < ${#compile[@]}; i++)); do
    a=${compile[i]}
    if [ "$a" = "$src" ] || [ "$a" = "$rel" ]; then a=${members[m]}
    elif [ "$a" = "$out" ]; then a=$out.$m.o
    elif [ -n "$dep" ] && [ "$a" = "$dep" ]; then a=$dep.$m
    fi
    one+=("$a")
  done
  "${one[@]}" || status=1
  objects+=("$out.$m.o")
done
if ((status == 0)); then
  ld -r -o "$out" "${objects[@]}" || status=1
fi
if ((status == 0)) && [ -n "$dep" ]; then
  { printf '%s:' "$out"
    for ((m = 0; m < ${#members[@]}; m++)); do
      sed -e '1s/^[^:]*://' -e 's/\\$//' "$dep.$m"
    done | tr '\n' ' '
    echo; } > "$dep"
fi
rm -f "${objects[@]}"
for ((m = 0; m < ${#members[@]}; m++)); do rm -f "$dep.$m"; done
if ((status != 0)); then
  rm -f "$out"
else
  first=$(grep -m1 -E 'error' "$errors")
  echo "warning: the files of unity batch $src do not compile together; compiled one by one." \
       "Exclude the file that clashes (q_unity_exclude in src/CMakeLists.txt): $first" >&2
fi
exit $status
