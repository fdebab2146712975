#!/usr/bin/env bash
# Lays out the player's install folder: one folder per edition holding what a
# player copies into the game's folder (the release module and the data folder
# with the default icon pack and a copy of the players' readme), and beside
# them the players' readme (from the release build, with the project's
# version), the modders' page (from the native build, written from the
# plugin's tables and the default packs), the check players run in their
# game folder (radio-slider-check.exe) and the pack tool modders run
# (radio-slider-pack.exe); then the download of it all,
# radio-slider-VERSION.zip with its SHA-256 (tools/dist-zip.sh).
# Usage: tools/dist.sh [RELEASE_BUILD [NATIVE_BUILD [OUTPUT]]]
#   defaults: build-win32, build and dist in the source tree
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
release="${1:-$root/build-win32}"
native="${2:-$root/build}"
out="${3:-$root/dist}"
editions=(iii vc sa)

missing=0
need() {  # FILE COMMAND-THAT-BUILDS-IT
    if [ ! -f "$1" ]; then
        echo "dist.sh: missing $1; build it with: $2" >&2
        missing=1
    fi
}
for edition in "${editions[@]}"; do
    need "$release/modules/radio_slider_$edition.asi" \
        "cmake --preset windows-release && cmake --build --preset windows-release"
done
need "$release/README.txt" "cmake --preset windows-release"
need "$release/bin/radio-slider-check.exe" "cmake --preset windows-release && cmake --build --preset windows-release"
need "$release/bin/radio-slider-pack.exe" "cmake --preset windows-release && cmake --build --preset windows-release"
for edition in "${editions[@]}"; do
    need "$native/packs/radio_$edition.txd" "cmake --preset default && cmake --build --preset default --target icon_packs"
done
need "$native/dist/MODDING.txt" "cmake --preset default && cmake --build --preset default --target modders_page"
need "$release/CMakeCache.txt" "cmake --preset windows-release"
[ "$missing" -eq 0 ] || exit 1
# The project's version, as the release build was configured with it.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$release/CMakeCache.txt")"
[ -n "$version" ] || { echo "dist.sh: $release/CMakeCache.txt names no project version" >&2; exit 1; }

# The output folder is removed first: refuse one that holds the inputs.
out_real="$(realpath -m "$out")"
for keep in / "$root" "$(realpath -m "$release")" "$(realpath -m "$native")"; do
    case "$keep/" in
        "$out_real"/*) echo "dist.sh: refusing to replace $out: it holds $keep" >&2; exit 1 ;;
    esac
done
rm -rf "$out"
mkdir -p "$out"

# Players open both pages on Windows: their builds wrote them with CR LF line
# ends. The check players run and the pack tool modders run go beside them.
cp "$release/README.txt" "$native/dist/MODDING.txt" "$release/bin/radio-slider-check.exe" \
    "$release/bin/radio-slider-pack.exe" "$out/"

for edition in "${editions[@]}"; do
    game="$out/${edition^^}"
    data="$game/quarnsby_mods/Tovrala"
    mkdir -p "$data"
    cp "$release/modules/radio_slider_$edition.asi" "$game/"
    cp "$native/packs/radio_$edition.txd" "$release/README.txt" "$data/"
    echo "${edition^^}: radio_slider_$edition.asi, quarnsby_mods/Tovrala/radio_$edition.txd and README.txt"
done
echo "dist.sh: install folder $out"
"$root/tools/dist-zip.sh" "$out" "$version"
