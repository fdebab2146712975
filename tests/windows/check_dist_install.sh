#!/usr/bin/env bash
# Installs each edition from the player's install folder into a fresh game
# folder the way the players' readme says, with the 64-bit Windows module in
# place of the release one under the same .asi name (this machine cannot run
# 32-bit code), and runs it in the Windows build of the simulated host under
# wine64: the module must load from that file, find its icon pack and create
# its settings file there; then the check a player runs, as shipped in the
# install folder and under the 32-bit wine, says that the plugin will work in
# that folder.
# Usage: check_dist_install.sh SOURCE RELEASE_BUILD NATIVE_BUILD WINDOWS_BUILD WINE WINEPREFIX WINE32 WINE32PREFIX
set -euo pipefail
source_dir="$1" release="$2" native="$3" windows="$4" wine="$5" prefix="$6" wine32="$7" prefix32="$8"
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
    cp "$windows/modules/radio_slider_$edition.dll" "$module"
    cp "$windows/bin/radio-slider-sim.exe" "$game/"
    bin_folder="Z:$(echo "$windows/bin" | tr / '\\')"
    LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX="$prefix" WINEPATH="$bin_folder" \
        "$wine" "$game/radio-slider-sim.exe" --edition "$edition" --module "Z:$(echo "$module" | tr / '\\')" \
        --log "$scratch/$edition.jsonl" "$scratch/drive.txt" </dev/null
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
    # The check a player runs there, the install folder's own, with the
    # release module back in place, beside the game's executable as the
    # simulated host writes it, and a plugin loader's file.
    cp "$folder/radio_slider_$edition.asi" "$module"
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
