#!/usr/bin/env bash
# Discovery measured on a wire of its own: two network namespaces joined by a
# veth pair, made by this script and removed when it ends (needs root).
# Nothing here touches the machine's own interfaces.
#
#   1. UDP sweeps over /24 segments of absent addresses on the PC's own link,
#      simulated cards only in the last segment: sweep time and time to all
#      cards, for 254, 1,016 and 3,048 addresses;
#   2. the same 3,048 addresses reached through a gateway (off-link);
#   3. a /24 plant of 252 cards: netkite-scan against arp-scan finding the
#      same hosts (arp-scan is installed from Debian when missing);
#   4. the raw search: 500 simulated cards on raw Ethernet, time to all.
#
# Usage: bench/namespace-bench.sh      (NETKITE_BENCH_BUILD_DIR: build dir,
#                                       default build-bench beside the sources)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NETKITE_BENCH_BUILD_DIR:-$repo/build-bench}
if [[ $(id -u) -ne 0 ]]; then
    echo "namespace-bench.sh: needs root to create network namespaces" >&2
    exit 2
fi
"$repo/scripts/install-deps.sh"
command -v arp-scan >/dev/null 2>&1 ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends arp-scan >/dev/null
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel --target netkite-scan netkite-cardsim >/dev/null
scan=$build/tools/scan/netkite-scan
cardsim=$build/tools/cardsim/netkite-cardsim

pc=nkbench-$$-pc
cards=nkbench-$$-cards
simulator=
cleanup() {
    [[ -n "$simulator" ]] && kill "$simulator" 2>/dev/null && wait "$simulator" 2>/dev/null
    simulator=
    ip netns del "$pc" 2>/dev/null || true
    ip netns del "$cards" 2>/dev/null || true
}
trap cleanup EXIT

# wire PC_ADDRESS CARD_SIDE_ADDRESS: a fresh pair of namespaces, both ends up.
wire() {
    cleanup
    ip netns add "$pc"
    ip netns add "$cards"
    ip -n "$pc" link add nkA type veth peer name nkB netns "$cards"
    ip -n "$pc" addr add "$1" dev nkA
    ip -n "$cards" addr add "$2" dev nkB
    for ns in "$pc" "$cards"; do ip -n "$ns" link set lo up; done
    ip -n "$pc" link set nkA up
    ip -n "$cards" link set nkB up
}

# card_addresses PREFIX FIRST LAST: /32 addresses on the cards' side.
card_addresses() {
    local i
    for ((i = $2; i <= $3; i++)); do ip -n "$cards" addr add "$1.$i/32" dev nkB; done
}

start_cards() {
    ip netns exec "$cards" "$cardsim" --duration 120 "$@" >/dev/null &
    simulator=$!
    sleep 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# sweep_run SEGMENT_PREFIX SEGMENTS CARDS: prints the sweep line and the time to all cards.
sweep_run() {
    local prefix=$1 segments=$2 count=$3 args=() k start out
    for ((k = 1; k <= segments; k++)); do args+=(--segment "$prefix.$k.1-$prefix.$k.255"); done
    start=$(now_ms)
    out=$(ip netns exec "$pc" "$scan" --verbose --until "$count" --time 60 "${args[@]}" 2>&1)
    echo "  $((segments * 254)) addresses: $(grep -m1 'udp sweep' <<<"$out" | sed 's/^udp sweep: //')"
    echo "    $(tail -n1 <<<"$out") listed after $(($(now_ms) - start)) ms"
}

echo "== UDP sweep, absent addresses on the PC's own link (cards in the last /24)"
for segments in 1 4 12; do
    wire 10.50.0.254/15 10.50.0.1/15
    card_addresses "10.50.$segments" 10 19
    start_cards --cards 10 --interface nkB --first-ip "10.50.$segments.10"
    sweep_run 10.50 "$segments" 10
done

echo "== UDP sweep, the same through a gateway (off-link)"
wire 10.60.0.1/24 10.60.0.2/24
ip -n "$pc" route add 10.61.0.0/16 via 10.60.0.2
card_addresses 10.61.12 10 19
start_cards --cards 10 --interface nkB --first-ip 10.61.12.10
sweep_run 10.61 12 10

echo "== A /24 plant of 252 cards: netkite-scan and arp-scan"
wire 10.70.0.254/24 10.70.0.253/24
card_addresses 10.70.0 1 252
start_cards --cards 252 --interface nkB --first-ip 10.70.0.1
start=$(now_ms)
found=$(ip netns exec "$pc" "$scan" --until 252 --time 30 --segment 10.70.0.1-10.70.0.255 | tail -n1)
netkite_ms=$(($(now_ms) - start))
echo "  netkite-scan: $found after $netkite_ms ms"
start=$(now_ms)
hosts=$(ip netns exec "$pc" arp-scan -q -x -I nkA 10.70.0.0/24 2>/dev/null | grep -c '^10\.70\.0\.' || true)
arp_ms=$(($(now_ms) - start))
echo "  arp-scan: $hosts hosts after $arp_ms ms"
echo "  arp-scan time / netkite-scan time: $(awk -v a="$arp_ms" -v n="$netkite_ms" 'BEGIN { printf "%.2f", a / n }')"

echo "== Raw search: 500 cards on raw Ethernet"
wire 10.80.0.254/24 10.80.0.253/24
start_cards --cards 500 --no-udp --raw-interface nkB --first-ip 10.80.1.1
start=$(now_ms)
found=$(ip netns exec "$pc" "$scan" --raw --interface nkA --segment 10.80.0.1-10.80.0.2 --until 500 --time 30 2>/dev/null | tail -n1)
echo "  $found listed after $(($(now_ms) - start)) ms"
