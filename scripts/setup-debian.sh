#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, only those still missing;
# with --fuzz also clang and its libFuzzer runtime for the fuzzing build (scripts/fuzz.sh), with --peers
# also the other engines and tools of the side-by-side benchmark (bench/peers/run.sh), with --media also
# the tools that make the demo's media (demo/media/make_media.sh and the recipes of docs/authoring.md).
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ pkg-config ccache libgtest-dev libgmock-dev
  libsdl2-dev libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
  libboost-dev libboost-thread-dev angelscript-dev libvorbis-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libstb-dev libfltk1.3-dev
  xvfb xauth x11-utils imagemagick xdotool openbox
  libbenchmark-dev libpixman-1-dev
)
for option in "$@"; do
  case $option in
    --fuzz) PACKAGES+=(clang libclang-rt-dev) ;;
    --peers) PACKAGES+=(renpy onscripter python3 fontconfig libx11-6 libxdamage1) ;;
    --media) PACKAGES+=(espeak-ng sox vorbis-tools ffmpeg) ;;
    *) echo "usage: $0 [--fuzz] [--peers] [--media]" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi
