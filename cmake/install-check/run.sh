#!/usr/bin/env bash
# Installs the built libraries and headers into a temporary prefix and checks them as a client would:
# versioned sonames, no build-machine path, no standard-library template instance and no symbol defined
# twice across the libraries; the C headers compile as C11 and C++17 with -pedantic; then a small program
# built only against the installed copy calls every library, plain and under AddressSanitizer and UBSan.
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

# The tests' device service, as a client program's own code.
cp "$src/src/instrumentserver/deviceclient/tests/FakeDeviceService.h" "$work/"
for variant in plain sanitized; do
  flags=()
  [ "$variant" = sanitized ] && flags=(-fsanitize=address,undefined -fno-omit-frame-pointer)
  "$cc" -std=c11 -pedantic -Wall -Werror "${flags[@]}" -I"$inc" -c "$here/c_libraries.c" -o "$work/$variant.o"
  "$cxx" -std=c++20 -Wall "${flags[@]}" -I"$inc" -I"$work" "$here/consumer.cpp" "$work/$variant.o" -pthread \
         -L"$lib" -lKellant -lAmbrule -lVelkAPI -lKXCVelk -lBrovella -Wl,-rpath,"$lib" -o "$work/$variant"
  mkdir -p "$work/$variant-files" "$work/$variant-registry"
  (cd "$work/$variant-files" &&
   QUORLANDS_REGISTRY=$work/$variant-registry ASAN_OPTIONS=detect_leaks=1 \
   UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$work/$variant" "$work/$variant-files") ||
    fail "the $variant program"
done
echo "the installed libraries answered"
