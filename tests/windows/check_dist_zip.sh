#!/usr/bin/env bash
# The install folder and its download: every edition's data folder holds the
# players' readme; radio-slider-VERSION.zip holds exactly the edition folders
# and both readmes, the check tool radio-slider-check.exe and the pack tool
# radio-slider-pack.exe, which unpack to the same bytes, and the SHA-256 file
# beside it checks it; a folder without the check tool gives a zip without it.
# Usage: check_dist_zip.sh SOURCE RELEASE_BUILD NATIVE_BUILD VERSION
set -euo pipefail
source_dir="$1" release="$2" native="$3" version="$4"
scratch="$(mktemp -d /tmp/radio-slider-zip-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
dist="$scratch/dist" zip="radio-slider-$version.zip"

"$source_dir/tools/dist.sh" "$release" "$native" "$dist" >/dev/null
for edition in III VC SA; do
    cmp -s "$dist/README.txt" "$dist/$edition/quarnsby_mods/Tovrala/README.txt" ||
        { echo "$edition: the data folder holds no copy of the players' readme"; exit 1; }
done

# The zip against the folder: the same entries (folders end in /), the same bytes.
check_zip() {  # WHAT
    [ -f "$dist/$zip" ] || { echo "$1: no $zip"; exit 1; }
    (cd "$dist" && sha256sum --quiet -c "$zip.sha256") || { echo "$1: $zip.sha256 does not check $zip"; exit 1; }
    local expected listed
    expected="$(cd "$dist" && find . -mindepth 1 ! -name "$zip" ! -name "$zip.sha256" \( -type d -printf '%P/\n' -o -printf '%P\n' \) |
        LC_ALL=C sort)"
    listed="$(unzip -Z1 "$dist/$zip" | LC_ALL=C sort)"
    if [ "$listed" != "$expected" ]; then
        echo "$1: $zip holds other entries than the install folder"
        diff <(echo "$expected") <(echo "$listed") || true
        exit 1
    fi
    rm -rf "$scratch/unzipped"
    unzip -q "$dist/$zip" -d "$scratch/unzipped"
    diff -r -x "$zip" -x "$zip.sha256" "$dist" "$scratch/unzipped" || { echo "$1: $zip unpacks to other bytes"; exit 1; }
}
check_zip "the install folder"
# The listing is read whole before it is searched: grep -q stops at the first
# match, and under pipefail the listing's broken pipe would fail the check.
listing="$(unzip -Z1 "$dist/$zip")"
grep -q -x "SA/radio_slider_sa.asi" <<<"$listing" || { echo "no SA module in $zip"; exit 1; }
grep -q -x "radio-slider-check.exe" <<<"$listing" || { echo "no check tool in $zip"; exit 1; }
grep -q -x "radio-slider-pack.exe" <<<"$listing" || { echo "no pack tool in $zip"; exit 1; }

# An install folder without the check tool makes a zip without it.
rm "$dist/radio-slider-check.exe"
"$source_dir/tools/dist-zip.sh" "$dist" "$version" >/dev/null
check_zip "without the check tool"
listing="$(unzip -Z1 "$dist/$zip")"
if grep -q "radio-slider-check" <<<"$listing"; then echo "$zip holds a check tool that is not there"; exit 1; fi
[ "$(find "$dist" -maxdepth 1 -name '*.zip' | wc -l)" -eq 1 ] || { echo "more than one zip in the install folder"; exit 1; }
echo "$zip holds the install folder with the check tool; its SHA-256 checks it"
