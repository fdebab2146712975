#!/usr/bin/env bash
# ./dev in a copied and in a moved checkout. A copy of the sources whose
# build/ is configured (A) is copied whole (B): ./dev build in B says in one
# line that build/ was configured for A, configures it afresh and builds
# there. B is then moved (C): ./dev there does the same, and a regeneration
# of its build rules stays in C. Nothing in A changes, and C is not written
# back into B's place. The target built is a library of one file: what is
# checked is where it is built.
# Usage: check_dev_in_a_copy.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
scratch="$(cd "$(mktemp -d /tmp/radio-slider-copy-XXXXXX)" && pwd -P)"
trap 'rm -rf "$scratch"' EXIT
a="$scratch/a" b="$scratch/b" c="$scratch/c"

# The checkout's sources without its build outputs, configured as ./dev does.
mkdir "$a"
tar -C "$source_dir" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./dist --exclude=./out \
    -cf - . | tar -C "$a" -xf -
(cd "$a" && cmake --preset default >/dev/null)
cp -a "$a" "$b"
tree_state() { (cd "$1" && find . -printf '%p %y %s %T@\n' | sort); }  # path, kind, size, time
a_before="$(tree_state "$a")"

failed=0
check() {  # WHAT, then a command that succeeds when it holds
    local what="$1"
    shift
    if ! "$@"; then
        echo "$what"
        failed=1
    fi
}
configured_for() {  # BUILD_FOLDER SOURCE: the cache names SOURCE
    grep -q -x -F "CMAKE_HOME_DIRECTORY:INTERNAL=$2" "$1/CMakeCache.txt"
}
one_line() {  # OUTPUT FROM TO: exactly one line says that build/ was configured for FROM
    [ "$(grep -c 'was configured for' "$1")" -eq 1 ] &&
        grep -q -x -F "dev: build/ was configured for the source folder $2; configuring it afresh for $3" "$1"
}

"$b/dev" build radio_slider_pe >"$scratch/copied.txt" 2>&1 || { cat "$scratch/copied.txt"; exit 1; }
check "the copy: no single line names the other source folder" one_line "$scratch/copied.txt" "$a" "$b"
check "the copy: build/ is not configured for the copy" configured_for "$b/build" "$b"
check "the copy: the target was not built there" test -f "$b/build/lib/libradio_slider_pe.a"

mv "$b" "$c"
"$c/dev" build rebuild_cache >"$scratch/moved.txt" 2>&1 || { cat "$scratch/moved.txt"; exit 1; }
check "the moved copy: no single line names its old place" one_line "$scratch/moved.txt" "$b" "$c"
check "the moved copy: build/ is not configured for its new place" configured_for "$c/build" "$c"
check "the moved copy: its old place was written" test ! -e "$b"

check "the original tree changed" test "$(tree_state "$a")" = "$a_before"
check "the original tree was built in" test ! -e "$a/build/lib/libradio_slider_pe.a"
if [ "$failed" -ne 0 ]; then
    cat "$scratch/copied.txt" "$scratch/moved.txt"
    exit 1
fi
echo "./dev configures a copied or moved checkout's build folder afresh, where it is"
