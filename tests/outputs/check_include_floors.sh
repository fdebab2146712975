#!/bin/bash
# The ground floors include nothing above them: the plugin (src/) only
# itself, and the operating-system layer of the simulated host and the tools
# (os/) only itself and the plugin's platform layer below it. Every project
# include ("...") of their files is read; one line per include that runs up a
# floor, and exit 1 if there is any.
set -u
root=${1:?usage: check_include_floors.sh SOURCE_DIR}
cd "$root" || exit 2

# The floor an include names: its first folder, where src/'s own folders
# (kit/, platform/ ...) are the plugin's; a bare file name is its own folder's.
floor_of() {
    local include=$1 own=$2 first=${1%%/*}
    if [ "$first" = "$include" ]; then echo "$own"
    elif [ -d "src/$first" ]; then echo src
    else echo "$first"
    fi
}

# A floor and the floors its files may include.
declare -A allowed=([src]="src" [os]="os src")

status=0
for floor in "${!allowed[@]}"; do
    while IFS= read -r line; do
        file=${line%%:*}
        text=${line#*:}
        include=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"${text#*:}")
        [ -n "$include" ] || continue
        target=$(floor_of "$include" "$floor")
        if [[ " ${allowed[$floor]} " != *" $target "* ]]; then
            echo "$file includes $include: $floor/ may include only ${allowed[$floor]}"
            status=1
        fi
    done < <(grep -rn --include='*.h' --include='*.cpp' --include='*.inc' '#[[:space:]]*include[[:space:]]*"' "$floor")
done
[ "$status" -eq 0 ] && echo "no include runs up a floor from ${!allowed[*]}"
exit "$status"
