#!/usr/bin/env bash
# CPU time of the idle window with 1,000 cards listed, on a wire of its own:
# two network namespaces joined by a veth pair, made by this script and
# removed when it ends (needs root). Nothing here touches the machine's own
# interfaces.
#
# netkite-cardsim plays 500 cards on UDP (in two /24s on nkB, which answers the
# program's address resolution for them) and 500 on raw Ethernet. The real
# program runs in the program's namespace under an X server and window
# manager of its own; once it lists all 1,000 cards and settles, its CPU
# time (utime + stime from /proc) is read over SECONDS of idling, for the
# whole process and per thread.
#
# Usage: bench/idle-window.sh [SECONDS]   (default 60; NETKITE_BUILD_DIR: a
#                                          build dir holding app/netkite and
#                                          tools/cardsim/netkite-cardsim,
#                                          default build; NETKITE_IDLE_PROGRAM:
#                                          another netkite to measure, e.g. an
#                                          older build, back to back)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NETKITE_BUILD_DIR:-$repo/build}
seconds=${1:-60}
settle=${NETKITE_IDLE_SETTLE:-10}
if [[ $(id -u) -ne 0 ]]; then
    echo "idle-window.sh: needs root to create network namespaces" >&2
    exit 2
fi
program=${NETKITE_IDLE_PROGRAM:-$build/app/netkite}
cardsim=$build/tools/cardsim/netkite-cardsim
for binary in "$program" "$cardsim"; do
    if [[ ! -x $binary ]]; then
        echo "idle-window.sh: $binary missing: build netkite and netkite-cardsim in $build first" >&2
        exit 2
    fi
done
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "idle-window.sh: $tool missing" >&2; exit 2; }
done

pc=nkidle-$$-pc
cards=nkidle-$$-cards
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    ip netns del "$pc" 2>/dev/null || true
    ip netns del "$cards" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$pc"
ip netns add "$cards"
ip -n "$pc" link add nkA type veth peer name nkB netns "$cards"
ip -n "$pc" addr add 10.100.255.254/16 dev nkA
ip -n "$cards" addr add 10.100.255.253/16 dev nkB
# The UDP cards' addresses belong to nkB, so that nkB answers the program's
# address resolution for them: 10.100.1.0 to 10.100.2.244. The sweep walks the
# last octets 0 to 254 of each segment, so 10.100.1.255 is simulated but never
# asked: 500 of the 501 answer.
for ((i = 0; i < 501; i++)); do echo "addr add 10.100.$((1 + i / 256)).$((i % 256))/32 dev nkB"; done |
    ip -n "$cards" -batch -
for ns in "$pc" "$cards"; do ip -n "$ns" link set lo up; done
ip -n "$pc" link set nkA up
ip -n "$cards" link set nkB up

lifetime=$((seconds + 240))
ip netns exec "$cards" timeout $((lifetime + 10)) "$cardsim" --cards 501 --interface nkB --first-ip 10.100.1.0 \
    --mask 255.255.0.0 --gateway 10.100.255.254 --mac-base 02-4e-4b-10-00-01 --duration "$lifetime" >/dev/null &
pids+=($!)
ip netns exec "$cards" timeout $((lifetime + 10)) "$cardsim" --cards 500 --no-udp --raw-interface nkB \
    --first-ip 10.100.10.1 --mask 255.255.0.0 --gateway 10.100.255.254 --mac-base 02-4e-4b-20-00-01 \
    --duration "$lifetime" >/dev/null &
pids+=($!)

# A desktop of its own; the program reads its search segments beside itself.
own_home=$HOME
home=$work/home
mkdir -p "$home"
export HOME=$home XDG_RUNTIME_DIR=$home TMPDIR=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
    XDG_CACHE_HOME=$home/cache LANG=C.UTF-8
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
ip netns exec "$pc" timeout $((lifetime + 10)) Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x800x24 \
    3>"$work/display" 2>/dev/null &
pids+=($!)
for ((i = 0; i < 100; i++)); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display") QT_QPA_PLATFORM=xcb
ip netns exec "$pc" timeout $((lifetime + 10)) openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for ((i = 0; i < 100; i++)); do
    ip netns exec "$pc" xdotool search --class openbox >/dev/null 2>&1 && break
    sleep 0.1
done

mkdir -p "$work/program"
cp "$program" "$work/program/netkite"
printf '[General]\nNetworkSegment=10.100.1.0#10.100.1.255,10.100.2.0#10.100.2.255\n' >"$work/program/conf"
QT_LOGGING_RULES=netkite.ui.debug=true ip netns exec "$pc" timeout $((lifetime + 10)) "$work/program/netkite" \
    2>"$work/program.log" &
pids+=($!)

# find_window TITLE: the program's visible window of exactly that title.
find_window() {
    local id
    for id in $(ip netns exec "$pc" xdotool search --onlyvisible --class netkite 2>/dev/null); do
        [[ $(ip netns exec "$pc" xdotool getwindowname "$id" 2>/dev/null) == "$1" ]] && { echo "$id"; return 0; }
    done
    return 1
}
# The language chooser ("netkite") answers Return with its default button.
# A key sent to a window by name (XSendEvent) can stay down in the server
# and repeat into the main window 25 times a second: the key goes to the
# focused chooser, and is let go once the main window shows.
main=
for ((i = 0; i < 60; i++)); do
    [[ -n $main ]] && break
    chooser=$(find_window netkite || true)
    if [[ -n $chooser ]]; then
        ip netns exec "$pc" xdotool windowactivate --sync "$chooser" key Return 2>/dev/null || true
    fi
    sleep 1
    main=$(find_window Netkite || true)
done
[[ -n $main ]] || { echo "idle-window.sh: the main window did not show" >&2; exit 1; }
ip netns exec "$pc" xdotool keyup Return 2>/dev/null || true

pid=$(pgrep -f "^$work/program/netkite" | head -n1)
start=$(date +%s)
until grep -q 'cards listed: 1000$' "$work/program.log"; do
    if (($(date +%s) - start > 120)); then
        echo "idle-window.sh: not all 1,000 cards listed within 120 s: $(grep 'cards listed' "$work/program.log" | tail -n1)" >&2
        exit 1
    fi
    sleep 0.5
done
echo "1,000 cards listed $(($(date +%s) - start)) s after the main window showed; idling $settle s, then measuring $seconds s"
sleep "$settle"

ticks=$(getconf CLK_TCK)
# cpu_of STATFILE: utime + stime in clock ticks (the fields after the name).
cpu_of() { sed 's/^.*) //' "$1" | awk '{ print $12 + $13 }'; }
declare -A before
for task in /proc/"$pid"/task/*; do before[${task##*/}]=$(cpu_of "$task/stat"); done
total_before=$(cpu_of /proc/"$pid"/stat)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
sleep "$seconds"
total_after=$(cpu_of /proc/"$pid"/stat)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "per thread (CPU seconds over $seconds s):"
for task in /proc/"$pid"/task/*; do
    tid=${task##*/}
    used=$(($(cpu_of "$task/stat") - ${before[$tid]:-0}))
    awk -v n="$(cat "$task/comm")" -v t="$tid" -v u="$used" -v k="$ticks" -v s="$seconds" \
        'BEGIN { printf "  %-16s %7d  %6.2f s  %5.2f %%\n", n, t, u / k, 100 * u / k / s }'
done
awk -v u=$((total_after - total_before)) -v k="$ticks" -v s="$seconds" -v b="$load_before" -v a="$load_after" \
    'BEGIN { printf "idle window, 1,000 cards: %.2f s of CPU in %d s = %.2f %% of a core (load average %s before, %s after)\n",
        u / k, s, 100 * u / k / s, b, a }'
# NETKITE_IDLE_PERF=FILE: a profile of 20 s more idling, after the figure.
if [[ -n ${NETKITE_IDLE_PERF:-} ]]; then
    # The own home: perf keeps the program's symbols there, for perf report.
    HOME=$own_home perf record -q -F 500 --call-graph dwarf,16384 -p "$pid" -o "$NETKITE_IDLE_PERF" -- sleep 20 >/dev/null 2>&1
fi
