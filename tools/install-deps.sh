#!/usr/bin/env bash
# Installs the Debian packages the build needs; with --web, also Emscripten
# for the web page (tools/build-web.sh); with --test, also those the test
# suite uses, Emscripten included. Runs apt-get through sudo when not root.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libpng-dev zlib1g-dev libgif-dev libfreetype-dev libchafa-dev
  libgtest-dev libbenchmark-dev
)
test_packages=(
  xvfb xdotool x11-utils imagemagick tmux ffmpeg mkvtoolnix chromium
  clang libclang-rt-dev valgrind
  python3 python3-xlib openbox
  desktop-file-utils appstream man-db dpkg-dev file
)
# Large, so a group of its own; dpkg-dev unpacks giflib's source package
# for the page's GIF worker.
web_packages=(
  emscripten dpkg-dev
)

packages=("${build_packages[@]}")
case "${1:-}" in
  --web) packages+=("${web_packages[@]}") ;;
  --test)
    packages+=("${test_packages[@]}" "${web_packages[@]}")
    # The web page test runs node and npm; a node from elsewhere brings its own npm.
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
