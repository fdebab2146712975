#!/usr/bin/env bash
# The machine set-up of ./dev on Debian: what each of its commands needs, asked
# for by name, and nothing else. Each need installs its Debian packages first
# (apt-get, as root or through sudo).
# Usage: tools/setup-debian.sh NEED...
#   linux     the Linux build: compilers, CMake, the libraries and test frameworks
#   windows   the 32-bit Windows build (on top of linux's): the mingw-w64 i686
#             compilers, and libsquish's source from the machine's own Debian
#             release (apt-get source, through a deb-src entry beside the
#             machine's Debian package source) in build-win32/libsquish/source
#   wine32    the 32-bit wine (the i386 architecture, wine32 with wine64's
#             server), and where the kernel runs no 32-bit programs, QEMU's
#             user-mode emulator in the kernel's binfmt_misc table
#   zip       zip and unzip (the download and its test)
#   valgrind  callgrind (the benchmarks' instruction counts)
set -euo pipefail
cd "$(dirname "$0")/.."

# One package a line.
LINUX_PACKAGES=(
    cmake
    ninja-build
    g++
    binutils
    pkg-config
    googletest
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    libcli11-dev
    nlohmann-json3-dev
    libpng-dev
    libsquish-dev
    libcairo2-dev
    libfontconfig-dev
    fonts-dejavu-core
    libunicorn-dev
    nettle-dev
)
WINDOWS_PACKAGES=(
    g++-mingw-w64-i686
    dpkg-dev  # apt-get source unpacks with dpkg-source
)
WINE32_PACKAGES=(
    wine64
    wine32:i386
)
ZIP_PACKAGES=(
    zip
    unzip
)
VALGRIND_PACKAGES=(
    valgrind
)

# Where the Windows tree's build of libsquish finds its source (sim/txd/CMakeLists.txt).
SQUISH_SOURCE=build-win32/libsquish/source
# The 32-bit wine's loader (Debian puts it off PATH).
WINE32=/usr/lib/wine/wine
BINFMT=/proc/sys/fs/binfmt_misc

say() { echo "dev: $*"; }
fail() {
    echo "dev: $*" >&2
    exit 1
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        fail "this needs root: run ./dev as root or install sudo"
    fi
}

apt_updated=0
apt_update() {
    as_root apt-get update -qq
    apt_updated=1
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

install_packages() {  # PACKAGE...
    local missing=() package
    for package in "$@"; do installed "$package" || missing+=("$package"); done
    [ ${#missing[@]} -gt 0 ] || return 0
    say "installing ${missing[*]}"
    [ "$apt_updated" -eq 1 ] || apt_update
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${missing[@]}" >/dev/null
}

# The machine's Debian release, from /etc/os-release.
release() {
    local id codename
    id="$(. /etc/os-release && echo "${ID:-}")"
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    [ "$id" = debian ] && [ -n "$codename" ] ||
        fail "this machine is not a Debian release with a code name (/etc/os-release: ID=$id, VERSION_CODENAME=$codename)"
    echo "$codename"
}

# The address of the machine's own Debian package source for the release:
# the one whose release file apt holds as Debian's own (origin and label
# Debian, the release's code name), never a third party's source.
debian_mirror() {  # CODENAME
    local mirror
    mirror="$(apt-cache policy 2>/dev/null | awk -v suite="$1" '
        /^ *-?[0-9]+ [a-z]+:/ { url = $2 }
        / release / && index($0, "o=Debian,") && index($0, ",n=" suite ",") && index($0, ",l=Debian,") { print url; exit }')"
    if [ -z "$mirror" ] && [ "$apt_updated" -eq 0 ]; then
        apt_update
        debian_mirror "$1"
        return
    fi
    [ -n "$mirror" ] || fail "apt has no Debian package source of $1 (see apt-cache policy): add the Debian mirror the machine uses"
    echo "$mirror"
}

# The suites of the release that apt takes from the mirror (the release and
# its updates), for a source entry of the same ones.
debian_suites() {  # CODENAME MIRROR
    apt-cache policy 2>/dev/null | awk -v codename="$1" -v mirror="$2" '
        /^ *-?[0-9]+ [a-z]+:/ { url = $2 }
        / release / && url == mirror && index($0, "o=Debian,") && index($0, ",l=Debian,") {
            if (match($0, /,n=[^,]+,/)) {
                suite = substr($0, RSTART + 3, RLENGTH - 4)
                if ((suite == codename || suite == codename "-updates") && !(suite in seen)) {
                    seen[suite] = 1
                    printf "%s%s", (n++ ? " " : ""), suite
                }
            }
        }'
}

# Writes an apt source file of our own; one of that name that is there
# already is never replaced.
write_source_file() {  # FILE (the entry on standard input)
    [ ! -e "$1" ] || fail "$1 is there already, but apt takes nothing from it that is needed here: see what it holds"
    as_root tee "$1" >/dev/null
}

signed_by() {
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    [ -f "$keyring" ] && echo "Signed-By: $keyring"
    return 0
}

# A source-package entry beside the machine's Debian package source, unless
# apt already knows Debian's source packages.
ensure_debian_sources() {
    apt-cache showsrc libsquish 2>/dev/null | grep -q '^Package: libsquish' && return 0
    local codename mirror suites file
    codename="$(release)"
    mirror="$(debian_mirror "$codename")"
    suites="$(debian_suites "$codename" "$mirror")"
    [ -n "$suites" ] || suites="$codename"
    file="/etc/apt/sources.list.d/$codename-src.sources"
    say "adding Debian's source packages of $codename (deb-src $mirror $suites main) in $file, for libsquish's source"
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n%s\n' "$mirror" "$suites" "$(signed_by)" |
        write_source_file "$file"
    apt_update
    apt-cache showsrc libsquish 2>/dev/null | grep -q '^Package: libsquish' ||
        fail "apt still knows no source package of libsquish (see $file)"
}

# libsquish's source in SQUISH_SOURCE, of the version of the Linux build's
# libsquish: the Windows tree builds it with the mingw compiler.
fetch_squish_source() {
    [ -f "$SQUISH_SOURCE/squish.h" ] && return 0
    ensure_debian_sources
    local version wanted=libsquish scratch
    version="$(dpkg-query -W -f='${source:Version}' libsquish-dev 2>/dev/null || true)"
    [ -z "$version" ] || wanted="libsquish=$version"
    say "fetching libsquish's source ($wanted) for the Windows build, in $SQUISH_SOURCE"
    mkdir -p "$(dirname "$SQUISH_SOURCE")"
    scratch="$(mktemp -d "$(dirname "$SQUISH_SOURCE")/fetch-XXXXXX")"
    if ! (cd "$scratch" && apt-get source -q "$wanted" >apt-get-source.log 2>&1); then
        cat "$scratch/apt-get-source.log" >&2
        rm -rf "$scratch"
        fail "apt-get source $wanted failed; its lines above say why"
    fi
    local unpacked=("$scratch"/libsquish-*/)
    [ -f "${unpacked[0]}squish.h" ] || { rm -rf "$scratch"; fail "apt-get source $wanted unpacked no libsquish source"; }
    mv "${unpacked[0]}" "$SQUISH_SOURCE"
    rm -rf "$scratch"
}

# A 32-bit Linux program of 96 bytes whose one segment's code is exit(42)
# through int 0x80. PAD is the last padding byte of its identification: the
# binfmt_misc entries for 32-bit programs (QEMU's) match only programs whose
# padding is all zero, so one with a padding byte of 1 reaches the kernel's
# own loader alone, and one with 0 reaches such an entry where there is one.
write_probe() {  # FILE PAD
    printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00'"$2"'\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$1"
    chmod +x "$1"
}

runs() {  # PROGRAM: it started and exited with 42
    local status=0
    "$1" 2>/dev/null || status=$?
    [ "$status" -eq 42 ]
}

# The binfmt_misc entries (their names) that take 32-bit x86 programs.
i386_entries() {
    local entry
    for entry in "$BINFMT"/*; do
        [ -f "$entry" ] && [ "$(basename "$entry")" != register ] && [ "$(basename "$entry")" != status ] || continue
        # The magic of an ELF entry: class 32-bit (byte 4) and machine 3, i386 (bytes 18 and 19).
        sed -n 's/^magic //p' "$entry" | grep -q '^7f454c4601.\{26\}0300' && basename "$entry"
    done
    return 0
}

field() { sed -n "s/^$2 //p" "$BINFMT/$1"; }  # ENTRY FIELD

# QEMU's major version of the program, or nothing for another program.
qemu_major() { "$1" --version 2>/dev/null | sed -n 's/^qemu-[a-z0-9_-]* version \([0-9]*\)\..*/\1/p' | head -n 1; }

# The command that registers the entry again as it is now.
undo_command() {  # ENTRY
    local name="$1" escaped_magic escaped_mask
    escaped_magic="$(field "$name" magic | sed 's/../\\x&/g')"
    escaped_mask="$(field "$name" mask | sed 's/../\\x&/g')"
    echo "echo -1 | sudo tee $BINFMT/qemu-i386; printf '%s' ':$name:M:$(field "$name" offset):$escaped_magic:$escaped_mask:$(field "$name" interpreter):$(sed -n 's/^flags: //p' "$BINFMT/$name")' | sudo tee $BINFMT/register"
}

QEMU=/usr/bin/qemu-i386-static

# QEMU's user-mode emulator of version 8 or later. The one in bookworm (7.2)
# makes each start of the 32-bit wine take about 50 s (it does not honour the
# address reservations wine makes at start-up, so wine reserves its address
# space in 65,000 pieces); 10.0 starts it in a quarter of a second. A release
# whose own QEMU is older takes it from the release's backports.
install_qemu() {
    local major
    major="$(qemu_major "$QEMU")"
    [ -n "$major" ] && [ "$major" -ge 8 ] && return 0
    local codename candidate
    codename="$(release)"
    [ "$apt_updated" -eq 1 ] || apt_update
    candidate="$(apt-cache policy qemu-user-static | sed -n 's/^ *Candidate: \([0-9]*:\)\{0,1\}\([0-9]*\)\..*/\2/p')"
    if [ -n "$candidate" ] && [ "$candidate" -ge 8 ]; then
        install_packages qemu-user-static
    else
        if ! apt-cache policy qemu-user-static | grep -q " $codename-backports/"; then
            local mirror file="/etc/apt/sources.list.d/$codename-backports.sources"
            mirror="$(debian_mirror "$codename")"
            say "adding $codename-backports (from $mirror) in $file, for QEMU's user-mode emulator"
            printf 'Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main\n%s\n' "$mirror" "$codename" "$(signed_by)" |
                write_source_file "$file"
            apt_update
        fi
        say "installing qemu-user-static from $codename-backports"
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq -t "$codename-backports" qemu-user-static >/dev/null
    fi
    major="$(qemu_major "$QEMU")"
    [ -n "$major" ] && [ "$major" -ge 8 ] || fail "$QEMU is not QEMU 8 or later after its install"
}

# The enabled binfmt_misc entry for 32-bit programs that runs through a QEMU
# older than 8, or nothing.
old_qemu_entry() {
    local name major
    for name in $(i386_entries); do
        [ "$(sed -n 1p "$BINFMT/$name")" = enabled ] || continue
        major="$(qemu_major "$(field "$name" interpreter)")"
        if [ -n "$major" ] && [ "$major" -lt 8 ]; then
            echo "$name"
            return 0
        fi
    done
    return 0
}

# Some kernels are built or started with their 32-bit program support switched
# off ("32-bit emulation disabled" in the kernel log), and then no i386 program
# starts, the 32-bit wine among them ("Exec format error"). There, 32-bit
# programs are handed to QEMU's user-mode emulator through the kernel's
# binfmt_misc table. The kernel's support is tried with a program of our own;
# an entry that runs 32-bit programs already is kept unless it is an old QEMU,
# and then it is replaced with a line that says so and how to undo it.
ensure_32bit_programs() {
    local probes
    probes="$(mktemp -d "$PWD/.32-bit-probe-XXXXXX")"
    # shellcheck disable=SC2064
    trap "rm -rf '$probes'" EXIT
    write_probe "$probes/kernel" '\x01'
    write_probe "$probes/any" '\x00'
    runs "$probes/kernel" && return 0
    local old name
    old="$(old_qemu_entry)"
    if runs "$probes/any"; then
        [ -n "$old" ] || return 0  # an entry runs them: kept
        say "this kernel runs no 32-bit programs; its binfmt_misc entry $old runs them through QEMU $(qemu_major "$(field "$old" interpreter)"), with which each start of the 32-bit wine takes about 50 s"
    else
        say "this kernel runs no 32-bit programs; running them through QEMU's user-mode emulator"
    fi
    install_qemu
    # The emulator's package may have registered itself.
    runs "$probes/any" && [ -z "$(old_qemu_entry)" ] && return 0
    [ -f "$BINFMT/register" ] || as_root mount -t binfmt_misc binfmt_misc "$BINFMT"
    for name in $(i386_entries); do
        say "replacing the kernel's binfmt_misc entry $name ($(field "$name" interpreter), $(sed -n 1p "$BINFMT/$name")) with $QEMU; to undo: $(undo_command "$name")"
        echo -1 | as_root tee "$BINFMT/$name" >/dev/null
    done
    # "F": the emulator is opened now, so that it also runs inside other mount namespaces.
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$QEMU"':F' |
        as_root tee "$BINFMT/register" >/dev/null
    runs "$probes/any" || fail "32-bit programs still do not start through $QEMU"
}

need_linux() { install_packages "${LINUX_PACKAGES[@]}"; }

need_windows() {
    install_packages "${WINDOWS_PACKAGES[@]}"
    fetch_squish_source
}

need_wine32() {
    dpkg --print-foreign-architectures | grep -qx i386 || {
        say "adding the i386 architecture (for the 32-bit wine)"
        as_root dpkg --add-architecture i386
        apt_updated=0
    }
    install_packages "${WINE32_PACKAGES[@]}"
    ensure_32bit_programs
    "$WINE32" --version >/dev/null 2>&1 ||
        fail "the 32-bit wine does not start though this machine runs 32-bit programs: its install is broken (apt-get install --reinstall wine32:i386)"
}

need_zip() { install_packages "${ZIP_PACKAGES[@]}"; }
need_valgrind() { install_packages "${VALGRIND_PACKAGES[@]}"; }

[ $# -gt 0 ] || { echo "usage: tools/setup-debian.sh linux|windows|wine32|zip|valgrind..." >&2; exit 2; }
for need in "$@"; do
    case "$need" in
        linux | windows | wine32 | zip | valgrind) "need_$need" ;;
        *) echo "tools/setup-debian.sh: no need named $need" >&2; exit 2 ;;
    esac
done
