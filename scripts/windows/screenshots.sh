#!/usr/bin/env bash
# Screenshots of netkite.exe from the zip under Wine, in both languages, into
# docs/mainwindow-windows-en.png and docs/mainwindow-windows-zh.png: the
# program on an X server of its own (Xvfb), inside a network namespace of its
# own with 25 cards of the Linux netkite-cardsim on loopback and one adapter. Run after
# scripts/windows/test.sh (or build.sh and a host build of netkite-cardsim);
# needs root. xdotool picks the language and ImageMagick takes the picture.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
scripts="$here/scripts/windows"
build="${NETKITE_WINDOWS_BUILD_DIR:-$here/build-windows}"
cardsim="${NETKITE_HOST_BUILD_DIR:-$build/host-tools}/tools/cardsim/netkite-cardsim"
# Each language on an X server of its own, so that neither run sees the
# other's windows.
first_display=${NETKITE_SCREENSHOT_DISPLAY:-73}

work=$(mktemp -d)
ns="nkshot$$"
cleanup() {
    [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null
    [[ -n "${run_pid:-}" ]] && kill "$run_pid" 2>/dev/null
    [[ -n "${cardsim_pid:-}" ]] && kill "$cardsim_pid" 2>/dev/null
    wait 2>/dev/null
    ip netns del "$ns" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up
# One adapter with an address, nothing at its other end: the raw search has
# an adapter to open and, without a capture driver, says what is missing.
ip -n "$ns" link add nkwA type veth peer name nkwB
ip -n "$ns" addr add 10.77.0.1/24 dev nkwA
ip -n "$ns" link set nkwA up
ip -n "$ns" link set nkwB up
in_ns() { ip netns exec "$ns" "$@"; }

# The program searches the segment of its conf file: the cards' addresses.
cp -r "$here/dist/netkite-windows-x64" "$work/netkite"
printf '[General]\nNetworkSegment=127.0.0.10#127.0.0.60\n' >"$work/netkite/conf"

ip netns exec "$ns" "$cardsim" --cards 25 --first-ip 127.0.0.10 --duration 300 >"$work/cardsim.log" 2>&1 &
cardsim_pid=$!

shoot() {
    local language=$1 button_x=$2 out=$3 display=":$4" dialog window
    Xvfb "$display" -screen 0 1400x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 2
    DISPLAY="$display" ip netns exec "$ns" "$scripts/wine-run.sh" "$work/netkite/netkite.exe" >"$work/netkite-$language.log" 2>&1 &
    run_pid=$!
    dialog=
    # The language chooser: 287 x 100, 中文 at x 40, English at x 160.
    for _ in $(seq 60); do
        dialog=$(DISPLAY="$display" xdotool search --onlyvisible --class 'netkite.exe' 2>/dev/null | tail -n 1 || true)
        [[ -n "$dialog" ]] && break
        sleep 1
    done
    # Clicked until the main window (wider than the chooser) is up.
    window=
    sleep 3
    for _ in $(seq 20); do
        sleep 3
        for candidate in $(DISPLAY="$display" xdotool search --onlyvisible --class 'netkite.exe' 2>/dev/null); do
            width=$(DISPLAY="$display" xdotool getwindowgeometry "$candidate" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
            [[ "${width:-0}" -gt 400 ]] && window=$candidate
        done
        [[ -n "$window" ]] && break
        # The pointer rests on the button before the press.
        DISPLAY="$display" xdotool mousemove --window "$dialog" "$button_x" 50 sleep 1 click 1 2>/dev/null || true
    done
    # The cards, once listed.
    sleep 10
    DISPLAY="$display" import -window "$window" "$out"
    kill "$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    run_pid= xvfb_pid=
}

shoot en 205 "$here/docs/mainwindow-windows-en.png" "$first_display"
shoot zh 85 "$here/docs/mainwindow-windows-zh.png" "$((first_display + 1))"
echo "docs/mainwindow-windows-en.png docs/mainwindow-windows-zh.png"
