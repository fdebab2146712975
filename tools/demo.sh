#!/usr/bin/env bash
# Builds an install folder per edition under OUT_DIR, laid out as a game
# folder (the module, the data folder with the icon pack; the plugin writes its
# settings file there), runs the edition's demo drive in the simulated host,
# and makes a contact sheet of its key frames. One line per edition.
# Usage: tools/demo.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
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
    "$build/bin/radio-slider-sheet" --columns 4 "$sheet" \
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
done
