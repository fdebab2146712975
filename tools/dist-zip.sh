#!/usr/bin/env bash
# The download of an install folder: DIST/radio-slider-VERSION.zip holding
# the three edition folders, the players' readme, the modders' page, and the
# check tool radio-slider-check.exe and the pack tool radio-slider-pack.exe
# when the folder holds them, with the zip's
# SHA-256 beside it in DIST/radio-slider-VERSION.zip.sha256 (as sha256sum
# writes it, so that `sha256sum -c` checks the zip). Entries are stored in
# sorted order without the system's extra file attributes.
# Usage: tools/dist-zip.sh DIST VERSION
set -euo pipefail
dist="$1" version="$2"
name="radio-slider-$version.zip"
entries=(III VC SA README.txt MODDING.txt)
for tool in radio-slider-check.exe radio-slider-pack.exe; do
    [ -f "$dist/$tool" ] && entries+=("$tool")
done
for entry in "${entries[@]}"; do
    [ -e "$dist/$entry" ] || { echo "dist-zip.sh: $dist has no $entry" >&2; exit 1; }
done
cd "$dist"
rm -f "$name" "$name.sha256"
find "${entries[@]}" | LC_ALL=C sort | zip -q -X -@ "$name"
sha256sum "$name" > "$name.sha256"
echo "dist-zip.sh: $dist/$name ($(cut -d' ' -f1 "$name.sha256"))"
