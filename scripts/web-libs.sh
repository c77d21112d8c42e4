#!/usr/bin/env bash
# Builds SDL2, FreeType, HarfBuzz, SDL2_ttf and SDL2_image as static wasm libraries from
# Debian's own source packages, once per set of versions, into the user's cache folder.
# Prints the install prefix on the last line of stdout. The machine's apt configuration is not
# touched: the source index lives in a private folder beside the cache.
set -euo pipefail

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/pebbleford"
# Raise when the build options below change, so that old caches are not reused.
recipe=4

candidate() { apt-cache show --no-all-versions "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n1; }
emver=$(dpkg-query -W -f='${Version}' emscripten)
# The binary packages' candidate versions are the source versions, known without the network.
declare -A ver=(
    [libsdl2]=$(candidate libsdl2-dev)
    [freetype]=$(candidate libfreetype-dev)
    [libsdl2-ttf]=$(candidate libsdl2-ttf-dev)
    [libsdl2-image]=$(candidate libsdl2-image-dev)
    [harfbuzz]=$(candidate libharfbuzz-dev)
)
for k in "${!ver[@]}"; do
    if [ -z "${ver[$k]}" ]; then
        echo "web-libs: no version of $k in the package index (run apt-get update)" >&2
        exit 1
    fi
done
short() { echo "$1" | sed 's/^[0-9]*://; s/[+~-].*//'; }
key="em$(short "$emver")-sdl$(short "${ver[libsdl2]}")-ttf$(short "${ver[libsdl2-ttf]}")"
key+="-img$(short "${ver[libsdl2-image]}")-ft$(short "${ver[freetype]}")-hb$(short "${ver[harfbuzz]}")-r$recipe"
prefix="$cache_root/wasm-$key"

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work="$cache_root/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
export NODE_PATH=/usr/share/nodejs
t0=$(date +%s)
log() { echo "web-libs: $* ($(($(date +%s) - t0)) s)" >&2; }

# A private deb-src index of the same mirror the machine uses.
uri=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
[ -n "$uri" ] || uri=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
[ -n "$uri" ] || { echo "web-libs: cannot find the machine's Debian mirror" >&2; exit 1; }
cat > "$work/apt/src.sources" <<EOF
Types: deb-src
URIs: $uri
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt"
          -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache"
          -o Debug::NoLocking=1)
# A private folder the _apt user cannot enter: root downloads it itself, without the warning.
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o APT::Sandbox::User=root)
# Exit 3: the sources could not be fetched (no network), which the web test reports as skipped.
apt-get "${apt_opts[@]}" -qq update || exit 3
pkgs=()
for k in "${!ver[@]}"; do pkgs+=("$k=${ver[$k]}"); done
(cd "$work/src" && apt-get "${apt_opts[@]}" -qq source "${pkgs[@]}" >/dev/null) || exit 3
log "sources fetched and unpacked: ${pkgs[*]}"

srcdir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" | head -n1; }
build() { # name srcdir options...
    local name=$1 src=$2
    shift 2
    emcmake cmake -S "$src" -B "$work/build/$name" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$work/$name.log" 2>&1 ||
        { tail -n 40 "$work/$name.log" >&2; exit 1; }
    cmake --build "$work/build/$name" -j"$jobs" >>"$work/$name.log" 2>&1 ||
        { tail -n 40 "$work/$name.log" >&2; exit 1; }
    cmake --install "$work/build/$name" >>"$work/$name.log" 2>&1 ||
        { tail -n 40 "$work/$name.log" >&2; exit 1; }
    log "$name built"
}

# Only the subsystems the game uses: video, render, events, audio, timers, locale, misc.
build sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF
build freetype "$(srcdir freetype)" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BROTLI=ON
# Shaping (Arabic joining, Devanagari and Thai clusters) on FreeType's outlines; FreeType itself
# does without it. HB_MINI leaves out what the page never asks of it (Apple's AAT tables,
# the legacy shapers, colour, variations, drawing, the API for rarely used layout data), and
# -Oz: it adds about 150 KB (gzip) to the page's wasm where the default build adds 225 KB.
build harfbuzz "$(srcdir harfbuzz)" -DBUILD_SHARED_LIBS=OFF -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF \
    -DHB_HAVE_GOBJECT=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GRAPHITE2=OFF -DHB_BUILD_UTILS=OFF \
    -DHB_BUILD_SUBSET=OFF -DHB_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="-DHB_NO_MT -DHB_MINI" \
    -DCMAKE_CXX_FLAGS_RELEASE="-Oz -DNDEBUG"
build sdl2_ttf "$(srcdir libsdl2-ttf)" -DBUILD_SHARED_LIBS=OFF -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=ON -DSDL2TTF_SAMPLES=OFF
build sdl2_image "$(srcdir libsdl2-image)" -DBUILD_SHARED_LIBS=OFF -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_AVIF=OFF \
    -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_BMP=OFF \
    -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF \
    -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF

printf '%s\n' "emscripten=$emver" "${pkgs[@]}" > "$prefix/VERSIONS"
touch "$prefix/.complete"
rm -rf "$work"
log "wasm libraries ready in $prefix"
echo "$prefix"
