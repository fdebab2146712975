#!/usr/bin/env bash
# Runs the demo drive of every edition in the simulated host, each in a game
# folder of its own under OUT_DIR, and prints one line per edition.
# Usage: tools/demo.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$1"
out="$2"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$out"
for edition in iii vc sa; do
    game="$out/$edition"
    rm -rf "$game"
    mkdir -p "$game/quarnsby_mods/Tovrala"
    log="$out/$edition.jsonl"
    "$build/bin/radio-slider-sim" --edition "$edition" --game-dir "$game" --log "$log" "$here/demo/drive-$edition.txt"
    frames=$(grep -c '"frame":' "$log")
    shown=$(grep -c '"draws":\[{' "$log" || true)
    own=$(grep -c '"hostStationName":true' "$log" || true)
    commands=$(grep -o '"op":"[A-Za-z]*","value":[0-9-]*' "$log" | sed 's/"op":"\([A-Za-z]*\)","value":\(.*\)/\1(\2)/' | paste -sd' ' -)
    redirected=$(grep -q '"redirected":true' "$log" && echo "redirected" || echo "NOT redirected")
    most=$(awk '{ n = gsub(/"texture"/, "&"); if (n > m) m = n } END { print m + 0 }' "$log")
    echo "$edition: station-name routine $redirected; $frames frames, strip drawn in $shown (at most $most sprites a frame), host's own name shown in $own; radio commands: ${commands:-none} -> $log"
done
echo "game folders with their settings files: $out/iii, $out/vc, $out/sa"
