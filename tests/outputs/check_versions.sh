#!/usr/bin/env bash
# Every program of the project answers --version with one line, its own name
# and the project's version, and exit status 0. A Windows program (.exe) runs
# under $WINE in $WINEPREFIX.
# Usage: check_versions.sh VERSION PROGRAM...
set -euo pipefail
version="$1"
shift
export ASAN_OPTIONS=detect_leaks=0
failed=0
for program in "$@"; do
    name="$(basename "$program" .exe)"
    if [[ "$program" == *.exe ]]; then
        out="$(LC_ALL=C.UTF-8 WINEDEBUG=-all "$WINE" "$program" --version </dev/null | tr -d '\r')" || status=$?
    else
        out="$("$program" --version </dev/null)" || status=$?
    fi
    if [ "${status:-0}" -ne 0 ] || [ "$out" != "$name $version" ]; then
        echo "$program --version: exit ${status:-0}, printed \"$out\"; expected \"$name $version\""
        failed=1
    else
        echo "$name --version: $out"
    fi
    unset status
done
exit "$failed"
