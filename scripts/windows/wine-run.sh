#!/usr/bin/env bash
# Runs one Windows program of the cross build under Wine (CTest's emulator,
# and the Windows tests' scripts): in a Wine prefix of its own, copied from a
# template made once, deleted afterwards, so that no run sees another's
# registry, services or files. Qt's and the compiler's DLLs come from the
# Windows Qt and the mingw runtime.
#
#   wine-run.sh PROGRAM.exe [ARGS...]
#
# Wine passes no variable beginning with QT_ to the program; each is handed on
# as WINEQT_..., which Wine turns back into QT_... for the program.
#
# NETKITE_WINE_PREFIX names a prefix to run in instead, made from the template
# when it is empty and kept afterwards, for a test that runs several programs
# in one prefix (an installer, the installed program, its uninstaller). Such a
# run also waits for what the program started: an uninstaller's copy of
# itself.
set -uo pipefail

scripts=$(cd "$(dirname "$0")" && pwd)
cache="${NETKITE_WINDOWS_CACHE:-/var/cache/netkite-windows}"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
triple=x86_64-w64-mingw32

# shellcheck source=/dev/null
source "$cache/current.env"   # qt_prefix, written by build.sh

export WINEDEBUG=${WINEDEBUG:--all}
# No prompts for Mono or Gecko, which nothing here needs.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Z: is the root of the Unix file system in every prefix.
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
export WINEPATH="$(windows_path "$qt_prefix/bin");$(windows_path "/usr/lib/gcc/$triple/12-posix");$(windows_path "/usr/$triple/lib")"

template="${NETKITE_WINE_TEMPLATE:-$cache/wine-template-$("$wine" --version | tr -c 'A-Za-z0-9.\n' -)}"
if [[ ! -f "$template/.complete" ]]; then
    (
        flock 8
        if [[ ! -f "$template/.complete" ]]; then
            rm -rf "$template"
            mkdir -p "$template"
            WINEPREFIX="$template" "$wine" wineboot --init >/dev/null 2>&1
            WINEPREFIX="$template" "$wineserver" -w
            # Wine's own fonts: without them Latin text falls back to a
            # serif face.
            cp /usr/share/wine/fonts/*.tt? "$template/drive_c/windows/Fonts/" 2>/dev/null || true
            touch "$template/.complete"
        fi
    ) 8>"$template.lock"
fi

if [[ -n "${NETKITE_WINE_PREFIX:-}" ]]; then
    prefix=$NETKITE_WINE_PREFIX
    mkdir -p "$prefix"
    cleanup() { WINEPREFIX="$prefix" "$wineserver" -w >/dev/null 2>&1; }
else
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/netkite-wine.XXXXXX")
    cleanup() {
        WINEPREFIX="$prefix" "$wineserver" -k >/dev/null 2>&1
        rm -rf "$prefix"
    }
fi
trap cleanup EXIT
if [[ ! -f "$prefix/system.reg" ]]; then
    # Wine's own DLLs (most of the 700 MB) are only read: hard links; the
    # registry, the users' folders and the rest are copies.
    tar -C "$template" --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/winsxs -cf - . \
        | tar -C "$prefix" -xf -
    cp -al "$template/drive_c/windows/system32" "$template/drive_c/windows/winsxs" "$prefix/drive_c/windows/"
fi
export WINEPREFIX="$prefix"

# Qt's messages and QtTest's results on stderr and stdout, not the debugger
# channel.
export QT_FORCE_STDERR_LOGGING=1
for name in $(compgen -e); do
    [[ "$name" == QT_* ]] && export "WINE$name=${!name}"
done

# In the background, so that a TERM or INT (a CTest time-out, a script that
# is done with the program) reaches the program; the prefix's wineserver and
# whatever else runs in it end with the clean-up.
"$wine" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT
wait "$child"
status=$?
# A wait cut short by the signal: the program's own end.
while kill -0 "$child" 2>/dev/null; do
    wait "$child"
    status=$?
done
exit "$status"
