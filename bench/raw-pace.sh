#!/usr/bin/env bash
# The raw search's pace among cards that never answer their follow-ups, on a
# wire of its own: two network namespaces joined by a veth pair, made by this
# script and removed when it ends (needs root). Nothing here touches the
# machine's own interfaces.
#
# For 0, 8 and 100 cards of serial kind 0 that answer the search but never
# the check-online request or the device-IP query (netkite-cardsim
# --mute-follow-ups), with one card behind them that answers everything,
# `netkite-scan --raw` searches for SECONDS. Printed: the searches the cards
# heard (from the simulator's dump), how many went out per second, and when
# the answering card was listed.
#
# Usage: bench/raw-pace.sh [SECONDS]   (default 20; NETKITE_BENCH_BUILD_DIR:
#                                       a build dir holding netkite-scan and
#                                       netkite-cardsim, default build-bench)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NETKITE_BENCH_BUILD_DIR:-$repo/build-bench}
seconds=${1:-20}
if [[ $(id -u) -ne 0 ]]; then
    echo "raw-pace.sh: needs root to create network namespaces" >&2
    exit 2
fi
scan=$build/tools/scan/netkite-scan
cardsim=$build/tools/cardsim/netkite-cardsim
for program in "$scan" "$cardsim"; do
    if [[ ! -x $program ]]; then
        echo "raw-pace.sh: $program missing: build netkite-scan and netkite-cardsim in $build first" >&2
        exit 2
    fi
done

pc=nkpace-$$-pc
cards=nkpace-$$-cards
work=$(mktemp -d)
simulator=
cleanup() {
    [[ -n "$simulator" ]] && kill "$simulator" 2>/dev/null && wait "$simulator" 2>/dev/null
    simulator=
    ip netns del "$pc" 2>/dev/null || true
    ip netns del "$cards" 2>/dev/null || true
}
trap 'cleanup; rm -rf "$work"' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

for mute in 0 8 100; do
    cleanup
    ip netns add "$pc"
    ip netns add "$cards"
    ip -n "$pc" link add nkA type veth peer name nkB netns "$cards"
    for ns in "$pc" "$cards"; do ip -n "$ns" link set lo up; done
    ip -n "$pc" link set nkA up
    ip -n "$cards" link set nkB up

    dump=$work/cards-$mute.dump
    answering=$(printf '02-4e-4b-40-00-%02x' "$mute")
    ip netns exec "$cards" "$cardsim" --cards $((mute + 1)) --mac-base 02-4e-4b-40-00-00 --serial-kind 0 \
        --mute-follow-ups "$mute" --no-udp --raw-interface nkB --first-ip 10.90.1.1 --dump "$dump" \
        --duration $((seconds + 10)) >/dev/null &
    simulator=$!
    sleep 1

    start=$(now_ms)
    listed=-
    while read -r word source mac; do
        if [[ $word == report && $source == raw && $mac == "$answering" && $listed == - ]]; then
            listed=$(($(now_ms) - start))
        fi
    done < <(ip netns exec "$pc" "$scan" --raw --interface nkA --segment 10.90.0.1-10.90.0.2 --time "$seconds" \
        --trace 2>&1 >/dev/null)
    cleanup
    searches=$(awk '$1 == "raw" && substr($4, 33, 4) == "ea01"' "$dump" | wc -l)
    awk -v m="$mute" -v n="$searches" -v s="$seconds" -v l="$listed" 'BEGIN {
        printf "  %3d mute cards: %d searches in %d s (%.2f/s), the answering card listed after %s ms\n",
            m, n, s, n / s, l }'
done
