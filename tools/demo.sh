#!/usr/bin/env bash
# Builds an install folder per edition under OUT_DIR, laid out as a game
# folder (the module, the data folder with the icon pack; the plugin writes its
# settings file there), runs the edition's demo drive in the simulated host,
# and makes a contact sheet of its key frames. With DIST_DIR it also runs the
# same drive with the edition's release module from DIST_DIR (the 32-bit
# Windows module, in the simulated host's CPU emulator) in a game folder of its
# own and says whether its log equals the native module's, and once more in
# the emulated host's layout of the game's own executable. Lines per edition.
# Usage: tools/demo.sh BUILD_DIR OUT_DIR [DIST_DIR]
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
dist="${3:+$(cd "$3" && pwd)}"
declare -A dist_folder=([iii]=III [vc]=VC [sa]=SA)
for edition in iii vc sa; do
    game="$out/$edition"
    rm -rf "$game"
    mkdir -p "$game/quarnsby_mods/Tovrala" "$game/frames"
    cp "$build/modules/radio_slider_$edition.so" "$game/"
    cp "$build/packs/radio_$edition.txd" "$game/quarnsby_mods/Tovrala/"
    log="$out/$edition.jsonl"
    (cd "$game" && "$build/bin/radio-slider-sim" --edition "$edition" --module "$game/radio_slider_$edition.so" \
        --game-dir "$game" --log "$log" "$here/demo/drive-$edition.txt")
    sheet="$out/$edition-sheet.png"
    "$build/bin/radio-slider-sheet" --columns 3 "$sheet" \
        "entering=$game/frames/1-entering.png" "centred=$game/frames/2-centred.png" \
        "scrolling=$game/frames/3-scrolling.png" "radio off=$game/frames/4-radio-off.png" \
        "reloaded: gap 4, colour=$game/frames/5-reloaded.png" "fading=$game/frames/6-fading.png" \
        "faded out=$game/frames/7-gone.png" >/dev/null
    frames=$(grep -c '"frame":' "$log")
    shown=$(grep -c '"draws":\[{' "$log" || true)
    own=$(grep -c '"hostStationName":true' "$log" || true)
    textured=$(grep -c '"texture":"' "$log" || true)
    commands=$(grep -o '"op":"[A-Za-z]*","value":[0-9-]*' "$log" | sed 's/"op":"\([A-Za-z]*\)","value":\(.*\)/\1(\2)/' | paste -sd' ' -)
    redirected=$(grep -q '"redirected":true' "$log" && echo "redirected" || echo "NOT redirected")
    echo "$edition: station-name routine $redirected; $frames frames, strip drawn in $shown ($textured with icon textures), host's own name in $own; radio commands: ${commands:-none}"
    echo "    log $log, pictures $game/frames/, contact sheet $sheet"
    if [ -n "$dist" ]; then
        release="$out/$edition-release"
        rm -rf "$release"
        mkdir -p "$release"
        cp -r "$dist/${dist_folder[$edition]}/." "$release/"
        mkdir -p "$release/frames"
        module="$release/radio_slider_$edition.asi"
        (cd "$release" && "$build/bin/radio-slider-sim" --edition "$edition" --module "$module" \
            --game-dir "$release" --log "$out/$edition-release.jsonl" "$here/demo/drive-$edition.txt")
        if cmp -s "$log" "$out/$edition-release.jsonl"; then
            echo "    release module $(basename "$module") (i686, emulated): its log equals the native module's"
        else
            echo "    release module $(basename "$module") (i686, emulated): its log DIFFERS from the native module's ($out/$edition-release.jsonl)"
        fi
        # The same module in the game's own layout of the executable, bound by
        # its bytes as in the game; only that layout logs the start-up
        # routine's result and the host routines' calls.
        real="$out/$edition-real"
        rm -rf "$real"
        mkdir -p "$real"
        cp -r "$dist/${dist_folder[$edition]}/." "$real/"
        mkdir -p "$real/frames"
        (cd "$real" && "$build/bin/radio-slider-sim" --edition "$edition" --module "$real/radio_slider_$edition.asi" \
            --host-layout real --game-dir "$real" --log "$out/$edition-real.jsonl" "$here/demo/drive-$edition.txt")
        if sed -e 's/,"startupResult":[0-9]*//' -e 's/^{"event":"unload",.*}$/{"event":"unload"}/' \
            "$out/$edition-real.jsonl" | cmp -s "$log" -; then
            echo "    the same module in the executable's own layout (bound by its bytes): its frames equal the native module's"
        else
            echo "    the same module in the executable's own layout: its frames DIFFER from the native module's ($out/$edition-real.jsonl)"
        fi
    fi
done
