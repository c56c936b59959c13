#!/usr/bin/env bash
# Installs what the build needs on Debian, only what is missing (apt-get update only when something is).
set -euo pipefail
pkgs=(g++ cmake ninja-build ccache lld pkg-config zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
      qt6-base-dev libgif-dev libgsf-1-dev libxml2-dev libcrypt-dev fonts-liberation2 xvfb emf2svg poppler-utils)
# OpenGL of the 3-D view (Mesa: the software renderer where there is no graphics card; EGL for the runs
# without a display; glxinfo for the tests that check which renderer a display has).
pkgs+=(libgl1-mesa-dri libglx-mesa0 libegl-mesa0 libegl-dev libglu1-mesa-dev mesa-utils)
# Test-only: the acceptance scenarios drive the program on a virtual X server with a window manager.
pkgs+=(openbox xdotool x11-utils imagemagick python3)
# Test-only: the batch engine the user documentation's batch line runs the program with.
pkgs+=(parallel)
# Test-only: independent peers that check the RPC wire format (the tests skip without them); never linked.
pkgs+=(python3-impacket tshark)
# Test-only: the installed headers are also compiled alone with clang (the install check).
pkgs+=(clang)
# Test-only: the check that every conversion of a real to an integer in the layout and reader folders
# saturates finds them through clang-query's view of the code.
pkgs+=(clang-tools)
# Benchmark-only: the peer libraries the kernel benchmarks time ours against, in the same binary; never
# linked by anything that ships.
pkgs+=(libgwyddion20-dev libfftw3-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
