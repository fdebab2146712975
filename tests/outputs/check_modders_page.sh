#!/usr/bin/env bash
# The modders' page from the default packs: the rows where the user-track
# station moves the numbers, the texture no station shows, each pack's format
# as radio-slider-pack list shows it, the Windows pack tool's commands and
# limits, CR LF line ends;
# and a pack that lacks a texture the plugin looks up is refused.
# Usage: check_modders_page.sh PAGE_TOOL PACK_TOOL PACKS_FOLDER VERSION
set -euo pipefail
page_tool="$1" pack_tool="$2" packs="$3" version="$4"
scratch="$(mktemp -d /tmp/radio-slider-page-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=0

"$page_tool" "$packs" "$scratch/MODDING.txt"
if grep -q -v $'\r$' "$scratch/MODDING.txt"; then
    echo "a line of the page does not end in CR LF"
    exit 1
fi
sed 's/\r$//' "$scratch/MODDING.txt" > "$scratch/page.txt"
failed=0
expect() {  # WHAT LINE
    if ! grep -q -x -F -- "$2" "$scratch/page.txt"; then
        echo "$1: no line \"$2\""
        failed=1
    fi
}
expect "title" "Radio slider $version: icons for modders"
expect "III off station, 11 with user tracks" "  10, 11  radio off    off_button          off_button_gray"
expect "III user tracks" "  9       user tracks  mp3player           mp3player_gray"
expect "VC user tracks take 9" "  9       user tracks  mp3                 mp3_gray"
expect "VC off station, 10 with user tracks" "  9, 10   radio off    off_button          off_button_gray"
expect "SA off station" "  13      radio off    off_button          off_button_gray"
expect "VC texture no station shows" "Loaded but never shown: 810vcn 810vcn_gray"
# Each pack's format as radio-slider-pack list shows it (without the texture count).
for edition_platform in "iii:older" "vc:older" "sa:newer"; do
    edition="${edition_platform%%:*}" platform="${edition_platform#*:}"
    stamp="$("$pack_tool" list "$packs/radio_$edition.txd" | sed -n 's/^dictionary: \(.*\), [0-9]* textures\{0,1\}$/\1/p')"
    [ -n "$stamp" ] || { echo "$edition: radio-slider-pack list gave no dictionary line"; exit 1; }
    [[ "$stamp" == *", platform "[89]" (the $platform PC platform)" ]] ||
        { echo "$edition: radio-slider-pack list words the platform as \"$stamp\""; failed=1; }
    expect "$edition format as list shows it" "  $stamp"
done
# The page leads with the Windows pack tool and its commands.
[ "$(sed -n 4p "$scratch/page.txt")" = "The pack tool for Windows" ] ||
    { echo "the page does not lead with the Windows pack tool"; failed=1; }
expect "Windows pack command" "  radio-slider-pack pack --edition vc --overwrite . radio_vc.txd"
expect "Windows build and DXT" "compresses the textures, to the same bytes as the Linux build; without, it"
expect "Windows build's limits" "It is a 32-bit program: it packs pictures of up to 8192 x 8192 pixels,"
expect "Windows build's total" "at most 256 MiB of them together as RGBA (4 bytes a pixel: one picture of"
expect "editors" "Any editor that writes the game's texture dictionaries makes a pack the plugin"
expect "default size" "Default pack: 26 textures, 128 x 128 pixels, 8888, 1 level."
if [ "$failed" -ne 0 ]; then cat "$scratch/page.txt"; exit 1; fi

# The SA pack without one station's grey icon.
mkdir -p "$scratch/packs" "$scratch/sa"
cp "$packs"/radio_*.txd "$scratch/packs/"
"$pack_tool" unpack "$packs/radio_sa.txd" "$scratch/sa" >/dev/null
rm "$scratch/sa/radio_WCTR_gray.png"
"$pack_tool" pack --edition sa --overwrite "$scratch/sa" "$scratch/packs/radio_sa.txd" >/dev/null
if "$page_tool" "$scratch/packs" "$scratch/short.txt" 2>"$scratch/errors.txt"; then
    echo "a pack without radio_WCTR_gray was taken"
    exit 1
fi
grep -q "lacks radio_WCTR_gray" "$scratch/errors.txt" || { cat "$scratch/errors.txt"; exit 1; }
echo "the modders' page names what the plugin looks up"
