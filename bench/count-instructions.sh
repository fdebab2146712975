#!/usr/bin/env bash
# Counts the instructions of one slider frame with callgrind, which does not
# depend on the machine's load: a drawn frame (the strip shown and at rest), a
# gated frame (the player on foot) and the bare renderer calls of a drawn
# frame, with the ratio of the drawn frame to those calls.
# Usage: bench/count-instructions.sh BENCH_PROGRAM
set -euo pipefail
bench="$1"
if ! command -v valgrind >/dev/null; then
    echo "count-instructions: valgrind is missing (Debian package valgrind)" >&2
    exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Instructions per frame of one kind, rounded to the nearest whole one.
count() {
    local kind="$1" out="$work/callgrind.$1" frames total
    frames=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" -q \
        "$bench" --count-instructions "$kind" | sed -n 's/^counted frames: //p')
    total=$(sed -n 's/^\(totals\|summary\): //p' "$out" | head -n 1)
    if [ -z "$frames" ] || [ -z "$total" ] || [ "$frames" -eq 0 ]; then
        echo "count-instructions: no count for $kind frames" >&2
        exit 1
    fi
    echo $(((total + frames / 2) / frames))
}

drawn=$(count drawn)
gated=$(count gated)
bare=$(count bare)
echo "instructions per drawn frame: $drawn"
echo "instructions per gated frame: $gated"
echo "instructions of the bare renderer calls of a drawn frame: $bare"
awk -v drawn="$drawn" -v bare="$bare" 'BEGIN { printf "drawn frame / bare renderer calls: %.2f\n", drawn / bare }'
