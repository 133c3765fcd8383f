#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian 12 machine, and nothing
# that is already there. Safe to run again.
set -euo pipefail

packages=(
  cmake ninja-build g++ git python3 binutils
  googletest libgtest-dev libbenchmark-dev zlib1g-dev
  g++-mingw-w64-i686 mingw-w64-tools binutils-mingw-w64-i686
  wine wine32 wine64
  xvfb xdotool imagemagick
  clang-16 libclang-rt-16-dev
  clang libgnustep-gui-dev gnustep-make gobjc gnustep-back0.29
  openssl osslsigncode
)
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo

# wine32 needs the i386 architecture.
need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
elif [ $need_update = 1 ]; then
  $sudo apt-get update -qq
fi
