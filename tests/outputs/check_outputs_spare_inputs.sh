#!/usr/bin/env bash
# No program writes over one of its own inputs: each program with each of its
# inputs named as an output, under the input's own name or another one for
# the same file (a "..", a symbolic link, a hard link); and the simulated
# host's outputs named as the module's own files in the game folder (its
# settings file, an icon dictionary), in other letters or still to be made
# among them, which the module would then read as its data. Each row passes on
# exit 2 with a line naming both paths, every input's bytes unchanged and
# nothing written (the scratch folder as it was).
# First, a run of the simulated host with outputs of their own, which loads a
# module named without a folder from the current folder. With $RELEASE_BUILD
# (and $WINE, $WINEPREFIX) the Windows build of the simulated host (the game
# process under the 32-bit wine) has rows too, an input named in other letters
# among them.
# Usage: check_outputs_spare_inputs.sh SIM MODULE SHEET PAGE PACK PACKS_FOLDER
set -euo pipefail
sim="$1" module="$2" sheet="$3" page="$4" pack="$5" packs="$6"
scratch="$(mktemp -d /tmp/radio-slider-spare-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=0
cd "$scratch"

# The inputs: a script, a copy of the module, pictures, packs, a log of an earlier run.
mkdir -p game/quarnsby_mods/Tovrala packs pictures
cp "$module" module.so
cp "$packs"/radio_*.txd packs/
cp "$packs"/iii/kjah.png "$packs"/iii/lips.png pictures/
cp pictures/kjah.png background.png
ln -s script.txt script-link.txt
ln pictures/lips.png lips-hard.png
cp packs/radio_iii.txd pictures/rise.png  # a dictionary under a picture's name
echo '{"event":"load"}' > old.log
script() {  # FILE SNAPSHOT...: a run that starts the renderer and takes the snapshots
    { printf 'renderer start\nframes 1\n'; for shot in "${@:2}"; do printf 'snapshot %s\n' "$shot"; done; } > "$1"
}
script script.txt
script shot-script.txt shot-script.txt
script shot-module.txt module.so
script shot-background.txt ./background.png
script shot-log.txt old.log
script shot-new-log.txt new.log
script shot-settings.txt game/quarnsby_mods/Tovrala/tovrala.ini

run_sim() { "$sim" --edition iii --game-dir game --module module.so --background background.png "$@"; }

# Program | its input named as an output | the command.
rows=(
    "sim --log is the script|script.txt|run_sim --log script.txt script.txt"
    "sim --log is the script through a link|script.txt|run_sim --log script-link.txt script.txt"
    "sim --log is the module|module.so|run_sim --log module.so script.txt"
    "sim --log is the module by another path|module.so|run_sim --log game/../module.so script.txt"
    "sim --log is the background picture|background.png|run_sim --log background.png script.txt"
    "sim snapshot is the script|shot-script.txt|run_sim --log log.jsonl shot-script.txt"
    "sim snapshot is the module|module.so|run_sim --log log.jsonl shot-module.txt"
    "sim snapshot is the background picture|background.png|run_sim --log log.jsonl shot-background.txt"
    "sim snapshot is the log|old.log|run_sim --log old.log shot-log.txt"
    "sim snapshot is the log still to be made|new.log|run_sim --log ./new.log shot-new-log.txt"
    "sim --log is the game folder's settings file in other letters|Tovrala/tovrala.ini|run_sim --log game/quarnsby_mods/TOVRALA/Tovrala.INI script.txt"
    "sim --log is an icon dictionary still to be made, in other letters|Tovrala/radio_vc.txd|run_sim --log game/quarnsby_mods/Tovrala/RADIO_VC.TXD script.txt"
    "sim snapshot is the game folder's settings file|Tovrala/tovrala.ini|run_sim --log log.jsonl shot-settings.txt"
    "sim --write-image is the game folder's settings file|Tovrala/tovrala.ini|$sim --edition iii --host-layout real --game-dir game --write-image game/quarnsby_mods/tovrala/TOVRALA.ini"
    "sheet OUT is a picture|pictures/lips.png|$sheet pictures/lips.png a=pictures/kjah.png b=pictures/lips.png"
    "sheet OUT is a hard link to a picture|pictures/lips.png|$sheet lips-hard.png a=pictures/kjah.png b=pictures/lips.png"
    "modders page OUT is a pack|packs/radio_vc.txd|$page packs packs/radio_vc.txd"
    "modders page OUT is a pack by another path|packs/radio_sa.txd|$page packs ./packs/../packs/radio_sa.txd"
    "pack OUT is a picture|pictures/kjah.png|$pack pack --edition iii pictures pictures/kjah.png"
    "unpack writes a picture over its dictionary|pictures/rise.png|$pack unpack --overwrite pictures/rise.png pictures"
)
if [ -n "${RELEASE_BUILD:-}" ]; then
    cp "$RELEASE_BUILD/modules/radio_slider_iii.asi" module.asi
    run_windows_sim() {
        LC_ALL=C.UTF-8 WINEDEBUG=-all "$WINE" "$RELEASE_BUILD/bin/radio-slider-sim.exe" \
            --edition iii --game-dir game --module module.asi "$@"
    }
    rows+=(
        "Windows sim --log is the script in other letters|script.txt|run_windows_sim --log SCRIPT.TXT script.txt"
        "Windows sim --log is the module|module.asi|run_windows_sim --log module.asi script.txt"
        "Windows sim --log is the game folder's settings file in other letters|Tovrala/tovrala.ini|run_windows_sim --log game/QUARNSBY_MODS/tovrala/TOVRALA.INI script.txt"
        "Windows sim --log is an icon dictionary still to be made, in other letters|Tovrala/radio_sa.txd|run_windows_sim --log game/quarnsby_mods/Tovrala/Radio_SA.txd script.txt"
    )
fi

state() { find . -printf '%p %y %s %n\n' | sort; find . -type f -exec md5sum {} + | sort; }
failed=0

# The inputs as a run may use them: the module named without a folder is the
# current folder's, and the run writes its log and snapshot.
script shot.txt shot.png
if ! run_sim --log ok.log shot.txt 2>err.txt || [ ! -s ok.log ] || [ ! -s shot.png ]; then
    echo "a run with outputs of their own failed: $(cat err.txt)"
    failed=1
fi
rm -f ok.log shot.png shot.txt err.txt
for row in "${rows[@]}"; do
    IFS='|' read -r what input command <<<"$row"
    before="$(state)"
    status=0
    eval "$command" >out.txt 2>err.txt || status=$?
    rm -f out.txt
    message="$(cat err.txt)"
    rm -f err.txt
    after="$(state)"
    if [ "$status" -ne 2 ]; then
        echo "$what: exit $status, expected 2 ($message)"
        failed=1
    elif [[ "$message" != *"over "*"$input"*"; nothing written"* ]] || [[ "$message" != *"cannot write "* ]]; then
        echo "$what: the refusal does not name both paths: $message"
        failed=1
    elif [ "$before" != "$after" ]; then
        echo "$what: the run wrote or changed files:"
        diff <(echo "$before") <(echo "$after") || true
        failed=1
    else
        echo "$what: $message"
    fi
done
exit "$failed"
