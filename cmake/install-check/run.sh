#!/usr/bin/env bash
# Installs the built libraries and headers into a temporary prefix and checks them as a client would:
# versioned sonames, no build-machine path, no standard-library template instance and no symbol defined
# twice across the libraries, no library taking the host's window-message entry; every header compiles
# alone with g++ and clang++; then a small program built only against the installed copy, by pkg-config
# and by find_package(Quorlands), calls every library, plain and under AddressSanitizer and UBSan, and
# by pkg-config under the thread sanitizer against the instrumented Ambrule and Kellant.
#
#   run.sh <build folder> <source folder> <library folder under the prefix> <C compiler> <C++ compiler>
set -euo pipefail
build=$1 src=$2 libdir=$3 cc=$4 cxx=$5
here=$src/cmake/install-check
work=$(mktemp -d "${TMPDIR:-/tmp}/install-check-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/$libdir
inc=$prefix/include/quorlands
fail() { echo "FAILED: $*" >&2; exit 1; }

for name in VelkAPI KXCVelk Brovella Ambrule Kellant; do
  so=$lib/lib$name.so
  [ -e "$so" ] || fail "lib$name.so is not installed"
  dyn=$(readelf -d "$so")
  grep -q "Library soname: \[lib$name\.so\.[0-9][0-9]*\]" <<<"$dyn" || fail "lib$name.so has no versioned soname"
  if grep -E "R(UN)?PATH" <<<"$dyn" | grep -v '\[\$ORIGIN\]' >/dev/null; then fail "lib$name.so names a folder"; fi
  # Template instances of the standard library stay inside each library.
  if nm -D --defined-only "$so" | awk '{print $3}' | grep -E '^_Z(N|NK|T[VITS]N?)?(St|9__gnu_cxx)' >/dev/null; then
    fail "lib$name.so exports standard-library template instances"
  fi
done
# One definition of each class: Kellant defines nothing that Ambrule exports (inline functions and
# vague-linkage data, weak in both, are one at run time).
nm -D --defined-only "$lib/libAmbrule.so" | awk '{sub(/@.*/, "", $3); print $3}' | sort -u >"$work/ambrule"
nm --defined-only "$lib/libKellant.so" | awk '$2 ~ /^[TDBRtdbr]$/ {sub(/@.*/, "", $3); print $3}' | sort -u >"$work/kellant"
twice=$(comm -12 "$work/ambrule" "$work/kellant" | grep -v '_GLOBAL__N' || true)
[ -z "$twice" ] || fail "defined in both libAmbrule and libKellant: $(c++filt <<<"$twice" | head -5)"

"$cc" -std=c11 -pedantic -Wall -Wextra -Werror -I"$inc" -fsyntax-only -x c "$here/headers.cpp"
"$cxx" -std=c++17 -pedantic -Wall -Wextra -Werror -I"$inc" -fsyntax-only "$here/headers.cpp"

# The window-message entry is the host program's: no library takes it (each library's messages reach
# its own host).
for name in VelkAPI KXCVelk Brovella Ambrule Kellant; do
  # (the names first: under pipefail a grep -q that stops early would fail the pipe and pass the test)
  names=$(nm -D --defined-only "$lib/lib$name.so" | awk '{print $3}')
  if grep -qx 'QPostMessageEntry\(@.*\)\?' <<<"$names"; then
    fail "lib$name.so exports QPostMessageEntry"
  fi
done

# Every installed header compiles alone, as C++20 with g++ and with clang++ when it is installed (all
# warnings, pedantic); the C headers also as C99 and C11 with gcc and clang.
cxxs=("$cxx") ccs=("$cc")
if command -v clang++ >/dev/null; then cxxs+=(clang++); fi
if command -v clang >/dev/null; then ccs+=(clang); fi
alone=$work/alone
: >"$alone"
for h in "$inc"/*.h; do
  for c in "${cxxs[@]}"; do echo "$c -std=c++20 -x c++ $h" >>"$alone"; done
done
for h in Brovella.h KXCVelk.h VelkAPI.h; do
  for c in "${ccs[@]}"; do
    for std in c99 c11; do echo "$c -std=$std -x c $inc/$h" >>"$alone"; done
  done
done
# shellcheck disable=SC2016
if ! xargs -P 3 -L 1 -a "$alone" sh -c 'printf "#include \"%s\"\n" "$4" |
       "$0" "$1" -Wall -Wextra -pedantic -Werror -I"'"$inc"'" -fsyntax-only "$2" "$3" - ||
       { echo "FAILED ALONE: $0 $1 $4" >&2; exit 255; }'; then
  fail "an installed header does not compile alone"
fi

# The tests' device service, as a client program's own code.
cp "$src/src/instrumentserver/deviceclient/tests/FakeDeviceService.h" "$work/"
# The client program built as a developer builds it: by pkg-config and as a CMake project finding the
# package, plain and under AddressSanitizer and UBSan.
export PKG_CONFIG_PATH=$lib/pkgconfig
c_flags=$(pkg-config --cflags VelkAPI KXCVelk Brovella)
cxx_flags=$(pkg-config --cflags Kellant)
libs=$(pkg-config --libs Kellant VelkAPI KXCVelk Brovella)
run_client() {  # <name> <program>
  local name=$1 program=$2
  mkdir -p "$work/$name-files" "$work/$name-registry"
  (cd "$work/$name-files" &&
   QUORLANDS_REGISTRY=$work/$name-registry ASAN_OPTIONS=detect_leaks=1 \
   UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1:report_thread_leaks=0 \
   timeout 600 "$program" "$work/$name-files") || fail "the $name program"
}
for variant in plain sanitized; do
  flags=()
  [ "$variant" = sanitized ] && flags=(-fsanitize=address,undefined -fno-omit-frame-pointer)
  # shellcheck disable=SC2086
  "$cc" -std=c11 -pedantic -Wall -Werror "${flags[@]}" $c_flags -c "$here/c_libraries.c" -o "$work/pc-$variant.o"
  # shellcheck disable=SC2086
  "$cxx" -Wall "${flags[@]}" $cxx_flags -I"$work" "$here/consumer.cpp" "$work/pc-$variant.o" -pthread $libs \
         -Wl,-rpath,"$lib" -o "$work/pc-$variant"
  run_client "pc-$variant" "$work/pc-$variant"
  cmake -S "$here/find-package" -B "$work/cm-$variant" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_PREFIX_PATH="$prefix" -DSERVICE_DIR="$work" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_C_FLAGS="-pedantic -Wall -Werror ${flags[*]}" -DCMAKE_CXX_FLAGS="-Wall ${flags[*]}" \
        -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}" >/dev/null || fail "find_package(Quorlands)"
  cmake --build "$work/cm-$variant" >/dev/null || fail "the CMake client project"
  run_client "cm-$variant" "$work/cm-$variant/client"
done

# The same program under the thread sanitizer, against Ambrule and Kellant built with it (the component
# "thread-sanitized", installed over a plain install into a prefix of its own): against uninstrumented
# libraries the sanitizer cannot see the orderings their atomics make, and reports races that are none.
tprefix=$work/tsan-prefix
tlib=$tprefix/$libdir
cmake --install "$build" --prefix "$tprefix" >/dev/null
# (removed first: built in the same second, the plain files would pass for up to date)
rm -f "$tlib"/libAmbrule.so* "$tlib"/libKellant.so*
cmake --install "$build" --prefix "$tprefix" --component thread-sanitized >/dev/null
for name in Ambrule Kellant; do
  dyn=$(readelf -d "$tlib/lib$name.so")
  grep -q 'Shared library: \[libtsan' <<<"$dyn" || fail "lib$name.so of the thread-sanitized install is not instrumented"
done
export PKG_CONFIG_PATH=$tlib/pkgconfig
flags=(-fsanitize=thread -O1 -g)
# shellcheck disable=SC2086
"$cc" -std=c11 -pedantic -Wall -Werror "${flags[@]}" $(pkg-config --cflags VelkAPI KXCVelk Brovella) \
      -c "$here/c_libraries.c" -o "$work/pc-tsan.o"
# shellcheck disable=SC2086
"$cxx" -Wall "${flags[@]}" $(pkg-config --cflags Kellant) -I"$work" "$here/consumer.cpp" "$work/pc-tsan.o" -pthread \
       $(pkg-config --libs Kellant VelkAPI KXCVelk Brovella) -Wl,-rpath,"$tlib" -o "$work/pc-tsan"
run_client pc-tsan "$work/pc-tsan"
echo "the installed libraries answered"
