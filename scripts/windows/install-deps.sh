#!/usr/bin/env bash
# Installs what the Windows build and its tests need on Debian 12: the
# mingw-w64 cross compiler, Wine to run the tests, and the source packages of
# Qt and cJSON (apt-get source), for which a deb-src entry is derived from the
# machine's own apt sources. Idempotent.
set -euo pipefail

packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    dpkg-dev  # apt-get source
    wine64 fonts-wine
    zip unzip xvfb xauth imagemagick
    nsis  # the installer (makensis)
    python3  # the installer's file list (build.sh), the JSON compared by test.sh
)

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

# Source entries beside the binary ones, on the same mirrors and suites.
need_update=0
src_list=/etc/apt/sources.list.d/netkite-deb-src.sources
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    tmp=$(mktemp)
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        sed -E 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$tmp"
    elif [[ -f /etc/apt/sources.list ]]; then
        # One-line format: turned into a list of its own.
        src_list=/etc/apt/sources.list.d/netkite-deb-src.list
        sed -nE 's/^deb( .*)$/deb-src\1/p' /etc/apt/sources.list >"$tmp"
    else
        echo "no apt sources found to derive a deb-src entry from" >&2
        exit 1
    fi
    "${sudo_cmd[@]}" install -m 644 "$tmp" "$src_list"
    rm -f "$tmp"
    need_update=1
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

apt_run="$(dirname "$0")/../apt-run.sh"
if ((${#missing[@]} > 0)) || ((need_update)); then
    "$apt_run" update -qq
fi
if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    "$apt_run" install -y -qq --no-install-recommends "${missing[@]}"
fi
