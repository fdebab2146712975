#!/bin/bash
# No folder includes one above it. Every project include ("...") of the
# sources' files is read; one line per include that runs up a floor, and
# exit 1 if there is any. The rules, one row each: files under the first
# folder never include anything under one of the folders after it.
set -u
root=${1:?usage: check_include_floors.sh SOURCE_DIR}
cd "$root" || exit 2

rules='
# The plugin stands on nothing of the simulated host, the tools or their operating-system layer.
src os sim tools
# The kit stands below the tables of the host; the platform layer below everything else of the plugin.
src/kit src/host
src/platform src/settings src/slider src/host src/plugin src/kit
# The operating-system layer of the simulated host and the tools stands below both.
os sim tools
# The simulated host stands below the tools.
sim tools
# The real executables of the host stand below the emulator, the game process and the program; the
# emulator and the game process stand beside each other; the program opens the module of the game
# process only through what it is given.
sim/real sim/emulated sim/game32 sim/program
sim/emulated sim/game32
sim/game32 sim/emulated
sim/program sim/game32
'

# FILE:LINE:TEXT of every include of the sources, read once.
grep -rn --include='*.h' --include='*.cpp' --include='*.inc' --include='*.S' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src os sim tools |
awk -v rules="$rules" '
    BEGIN {
        count = 0
        n = split(rules, lines, "\n")
        for (i = 1; i <= n; ++i) {
            if (lines[i] ~ /^[[:space:]]*(#|$)/) continue
            rule[++count] = lines[i]
        }
        # The folders of the plugin, whose includes name them without src/.
        while (("ls -d src/*/" | getline folder) > 0) {
            sub(/^src\//, "", folder)
            sub(/\/$/, "", folder)
            own[folder] = 1
        }
    }
    {
        file = $0; sub(/:.*/, "", file)
        include = $0; sub(/^[^"]*"/, "", include); sub(/".*/, "", include)
        first = include; sub(/\/.*/, "", first)
        if (first == include) { target = file; sub(/[^\/]*$/, "", target); target = target include }
        else if (first in own) target = "src/" include
        else target = include
        for (r = 1; r <= count; ++r) {
            k = split(rule[r], folders, " ")
            if (index(file "/", folders[1] "/") != 1) continue
            for (j = 2; j <= k; ++j)
                if (index(target "/", folders[j] "/") == 1) {
                    print file " includes " include ": " folders[1] "/ never includes " folders[j] "/"
                    failed = 1
                }
        }
    }
    END {
        if (failed) exit 1
        print "no include runs up a floor (" count " rules)"
    }'
