#!/usr/bin/env bash
# Installs each edition from the player's install folder into a fresh game
# folder the way the players' readme says, and runs the simulated host's game
# process there under the 32-bit wine, which loads the installed .asi from the
# game folder as a plugin loader does: the module must find its icon pack and
# create its settings file there; then the check a player runs, as shipped in
# the install folder, says that the plugin will work in that folder.
# Usage: check_dist_install.sh SOURCE RELEASE_BUILD NATIVE_BUILD WINE32 WINE32PREFIX
set -euo pipefail
source_dir="$1" release="$2" native="$3" wine32="$4" prefix32="$5"
scratch="$(mktemp -d /tmp/radio-slider-dist-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

"$source_dir/tools/dist.sh" "$release" "$native" "$scratch/dist" >/dev/null
for page in README.txt MODDING.txt radio-slider-check.exe radio-slider-pack.exe; do
    [ -f "$scratch/dist/$page" ] || { echo "no $page in the install folder"; exit 1; }
done
grep -q "radio-slider-pack.exe" "$scratch/dist/README.txt" || { echo "the players' readme does not name the pack tool"; exit 1; }

printf 'renderer start\nenter car\nframes 13\n' > "$scratch/drive.txt"
for edition in iii vc sa; do
    folder="$scratch/dist/${edition^^}"
    game="$scratch/game $edition"
    mkdir -p "$game"
    cp -r "$folder"/. "$game"/
    module="$game/radio_slider_$edition.asi"
    [ -f "$module" ] || { echo "$edition: no radio_slider_$edition.asi in the install folder"; exit 1; }
    LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX="$prefix32" "$wine32" "$release/bin/radio-slider-sim.exe" \
        --edition "$edition" --game-dir "$game" --log "$scratch/$edition.jsonl" "$scratch/drive.txt" </dev/null
    last="$(tail -2 "$scratch/$edition.jsonl" | head -1)"
    textured="$( { grep -o '"texture":"[^"]*"' <<<"$last" || true; } | wc -l)"
    empty="$( { grep -o '"texture":null' <<<"$last" || true; } | wc -l)"
    if [ "$textured" -eq 0 ] || [ "$empty" -ne 0 ]; then
        echo "$edition: the last frame drew $textured textured and $empty empty icons: the pack was not found"
        echo "$last"
        exit 1
    fi
    ini="$game/quarnsby_mods/Tovrala/tovrala.ini"
    [ -f "$ini" ] || { echo "$edition: no settings file at $ini"; exit 1; }
    # The check a player runs there, the install folder's own, beside the
    # game's executable as the simulated host writes it, and a plugin loader's file.
    build=100
    [ "$edition" = sa ] && build=1001
    "$native/bin/radio-slider-sim" --edition "$edition" --host-layout real --build "$build" --write-image "$game/game.exe"
    : > "$game/dinput8.dll"
    cp "$scratch/dist/radio-slider-check.exe" "$game/"
    if ! (cd "$game" && LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX="$prefix32" "$wine32" radio-slider-check.exe \
            </dev/null >"$scratch/$edition-check.txt"); then
        echo "$edition: the check says the plugin will not work in the installed game folder:"
        cat "$scratch/$edition-check.txt"
        exit 1
    fi
    echo "$edition: $textured icons drawn from the installed pack; settings file created"
done
