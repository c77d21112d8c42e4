#!/usr/bin/env bash
# Installs what the build needs and is missing, with apt-get (through sudo for a user who is
# not root). Usage: scripts/deps.sh [build|test|fuzz|web|gen]
# (gen: what the generators add: the colour-emoji font the sprite generator draws the tile
# symbols from, the full fallback faces and fonttools tools/fonts/gen_fonts.py cuts the
# bundled ones from, and the Vorbis encoder of the sounds; the game itself never opens those
# fonts)
set -euo pipefail

# libstb-dev: stb_vorbis, the decoder of the compressed sounds (compiled into the game).
want=(g++ cmake make pkg-config libsdl2-dev libsdl2-ttf-dev libpng-dev
      nlohmann-json3-dev libfmt-dev fonts-dejavu-core libstb-dev)
if [ "${1:-build}" = gen ]; then
    # vorbis-tools: oggenc, with which gen_sounds compresses the clips it synthesises.
    want+=(fonts-noto-color-emoji fonts-droid-fallback fonts-nanum fonts-noto-core fonttools vorbis-tools)
fi
if [ "${1:-build}" = test ]; then
    want+=(libgtest-dev libbenchmark-dev xvfb xdotool imagemagick python3)
fi
if [ "${1:-build}" = test ] || [ "${1:-build}" = fuzz ]; then
    # The fuzz targets: clang and its libFuzzer runtime.
    want+=(clang libclang-rt-14-dev)
fi
if [ "${1:-build}" = web ]; then
    # The wasm toolchain, the tools that fetch and unpack Debian's source packages, the font
    # subsetter, and the browser of the page test.
    want=(emscripten cmake make python3 dpkg-dev xz-utils debian-archive-keyring fonttools
          nlohmann-json3-dev libfmt-dev fonts-dejavu-core libstb-dev chromium)
fi

missing=()
for pkg in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
