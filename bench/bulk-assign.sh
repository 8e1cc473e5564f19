#!/usr/bin/env bash
# Many cards given their addresses at once, on wires of its own: network
# namespaces made by this script and removed when it ends (needs root).
# Nothing here touches the machine's own interfaces.
#
# Raw Ethernet: 254 cards fresh from the factory (netkite-cardsim
# --same-address, every card at 192.168.1.100) behind one veth, the PC in a
# namespace of its own on the other end; `netkite-scan --raw assign
# --unreachable --range ...`, raw only (the UDP sweep kept to two empty
# addresses). UDP: 254 cards at 127.0.1.1-254 on a namespace's loopback,
# `netkite-scan assign MAC... --range 127.0.2.1-127.0.2.254`, no raw search.
# Printed per run: the time from the apply to the last card's result (the
# summary's elapsedMs), how many were confirmed, and the whole run's wall time
# (search and preview included); then the median of the runs.
#
# Usage: bench/bulk-assign.sh [RUNS] [CARDS]   (default 3 runs of 254 cards;
#                                   NETKITE_BENCH_BUILD_DIR: a build dir holding
#                                   netkite-scan and netkite-cardsim, default
#                                   build-bench)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NETKITE_BENCH_BUILD_DIR:-$repo/build-bench}
runs=${1:-3}
cards=${2:-254}
if [[ $(id -u) -ne 0 ]]; then
    echo "bulk-assign.sh: needs root to create network namespaces" >&2
    exit 2
fi
if ((cards < 1 || cards > 254)); then
    echo "bulk-assign.sh: CARDS is 1 to 254" >&2
    exit 2
fi
scan=$build/tools/scan/netkite-scan
cardsim=$build/tools/cardsim/netkite-cardsim
for program in "$scan" "$cardsim"; do
    if [[ ! -x $program ]]; then
        echo "bulk-assign.sh: $program missing: build netkite-scan and netkite-cardsim in $build first" >&2
        exit 2
    fi
done

pc=
plant=
work=$(mktemp -d)
# The runs' change log goes here, not into the user's.
export XDG_DATA_HOME=$work/data
simulator=
cleanup() {
    [[ -n "$simulator" ]] && kill "$simulator" 2>/dev/null && wait "$simulator" 2>/dev/null
    simulator=
    [[ -n "$pc" ]] && { ip netns del "$pc" 2>/dev/null || true; }
    [[ -n "$plant" ]] && { ip netns del "$plant" 2>/dev/null || true; }
    pc=
    plant=
}
# Each run on namespaces of its own name: one being deleted takes no part.
name() {
    pc=nkbulk-$$-$1-pc
    plant=nkbulk-$$-$1-cards
}
trap 'cleanup; rm -rf "$work"' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The summary object of assign --json: "elapsedMs confirmed", or "- -".
summary() {
    python3 -c 'import json, sys
s = [json.loads(l)["summary"] for l in open(sys.argv[1]) if l.startswith("{\"summary\"")]
print("%d %d" % (s[0]["elapsedMs"], s[0]["confirmed"]) if s else "- -")' "$1"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

macs=()
for ((i = 1; i <= cards; i++)); do macs+=("$(printf '02-4e-4b-00-00-%02x' "$i")"); done

run_raw() {
    cleanup
    name "raw$1"
    ip netns add "$pc"
    ip netns add "$plant"
    ip -n "$pc" link add nkA type veth peer name nkB netns "$plant"
    for ns in "$pc" "$plant"; do ip -n "$ns" link set lo up; done
    ip -n "$pc" link set nkA up
    ip -n "$plant" link set nkB up
    ip netns exec "$plant" "$cardsim" --cards "$cards" --same-address --first-ip 192.168.1.100 --mask 255.255.255.0 \
        --gateway 192.168.1.1 --no-udp --raw-interface nkB --duration 120 >/dev/null &
    simulator=$!
    sleep 1
    local start out=$work/raw.out status=0
    start=$(now_ms)
    ip netns exec "$pc" "$scan" --raw --interface nkA --segment 10.90.0.1-10.90.0.2 --time 3 --json assign \
        --unreachable --range 10.91.0.10-10.91.1.20 --mask 255.255.0.0 --gateway 10.91.0.1 >"$out" 2>"$work/raw.err" \
        || status=$?
    echo "$(summary "$out") $(($(now_ms) - start)) $status"
    cleanup
}

run_udp() {
    cleanup
    name "udp$1"
    ip netns add "$plant"
    ip -n "$plant" link set lo up
    ip netns exec "$plant" "$cardsim" --cards "$cards" --first-ip 127.0.1.1 --duration 180 >/dev/null &
    simulator=$!
    sleep 1
    local start out=$work/udp.out status=0
    start=$(now_ms)
    ip netns exec "$plant" "$scan" --segment 127.0.1.1-127.0.1.255 --json assign "${macs[@]}" \
        --range 127.0.2.1-127.0.2.254 --mask 255.0.0.0 --gateway 127.0.0.1 >"$out" 2>"$work/udp.err" || status=$?
    echo "$(summary "$out") $(($(now_ms) - start)) $status"
    cleanup
}

for carrier in ${NETKITE_BULK_CARRIERS:-raw udp}; do
    echo "$carrier: $cards cards"
    : >"$work/$carrier.times"
    for ((r = 1; r <= runs; r++)); do
        "run_$carrier" "$r" >"$work/run"
        read -r applied confirmed wall status <"$work/run"
        printf '  run %d: all results %s ms after the apply, %s of %d confirmed, %s ms in all, exit %s\n' \
            "$r" "$applied" "$confirmed" "$cards" "$wall" "$status"
        [[ "$applied" != - ]] && echo "$applied" >>"$work/$carrier.times"
    done
    [[ -s "$work/$carrier.times" ]] && echo "  median: $(median <"$work/$carrier.times") ms from the apply"
done
