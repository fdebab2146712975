#!/usr/bin/env bash
# Frames per second of the simulated host with each edition's i686 release
# module in its CPU emulator, beside the native module of the same edition in
# the same run (the strip drawn in every frame).
# Usage: tools/emulated-bench.sh BUILD_DIR RELEASE_BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
release="$(cd "$2" && pwd)"
frames=20000
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/quarnsby_mods/Tovrala"
printf 'renderer start\nenter car\nframes 10\npending 1\nframes %d\n' "$frames" > "$work/script.txt"

# Seconds, as a decimal, that a run of the module takes.
seconds() {
    local start end
    start=$(date +%s%N)
    "$build/bin/radio-slider-sim" --edition "$1" --module "$2" --game-dir "$work" --log /dev/null "$work/script.txt"
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 ))"
}

for edition in iii vc sa; do
    cp "$build/packs/radio_$edition.txd" "$work/quarnsby_mods/Tovrala/"
    native=$(seconds "$edition" "$build/modules/radio_slider_$edition.so")
    emulated=$(seconds "$edition" "$release/modules/radio_slider_$edition.asi")
    echo "$edition: emulated frames per second: $(( frames * 1000 / (emulated > 0 ? emulated : 1) )) (native module: $(( frames * 1000 / (native > 0 ? native : 1) )); $frames frames, $emulated ms against $native ms)"
done
