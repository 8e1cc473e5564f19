#!/usr/bin/env bash
# The demo of scripts/demo.sh, run in a network namespace of its own (its own
# loopback, so the card port is free): it lists the 50 simulated cards, exits
# 0 and leaves no process behind; with the card port taken it says so, exits 1
# and again leaves nothing of its own running.
#
# Usage: tst_demo.sh REPO_DIR BUILD_DIR
set -uo pipefail

repo=$1
build=$2
if [[ $(id -u) -ne 0 ]] || ! ip netns list >/dev/null 2>&1; then
    # Reported as skipped; in CI it must run.
    if [[ "${CI:-}" == true ]]; then
        echo "FAIL: needs root and 'ip netns', and CI needs this test to run"
        exit 1
    fi
    echo "SKIP: needs root and 'ip netns'"
    exit 77
fi
ns=nkdemo-$$
holderOut=$(mktemp)
failed=0
fail() { echo "FAIL: $*"; failed=1; }
cleanup() {
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
    rm -f "$holderOut"
}
trap cleanup EXIT
ip netns add "$ns" && ip -n "$ns" link set lo up || { echo "FAIL: cannot create a namespace"; exit 1; }
# The processes of the namespace other than those named, once they are gone
# (at most 10 s).
leftOver() {
    local left
    for _ in $(seq 100); do
        left=$(ip netns pids "$ns" | grep -vxF "${1:-none}")
        [[ -z "$left" ]] && return
        sleep 0.1
    done
    echo "$left"
}

# The demo's scan stops once it has all 50 cards; the longer time is only a
# ceiling for a loaded machine.
out=$(timeout 60 ip netns exec "$ns" "$repo/scripts/demo.sh" "$build" --time 30 2>&1)
status=$?
[[ $status -eq 0 ]] || fail "the demo exited $status: $out"
grep -q '^50 card(s)$' <<<"$out" || fail "the demo did not list 50 cards: $out"
left=$(leftOver)
[[ -z "$left" ]] || fail "processes left after the demo: $(ps -o pid=,args= -p ${left//$'\n'/,})"

# Someone else holds the card port: the demo stops with a clear message.
ip netns exec "$ns" "$build/tools/cardsim/netkite-cardsim" --cards 1 --first-ip 127.0.0.10 --duration 60 \
    >"$holderOut" 2>&1 &
holder=$!
for _ in $(seq 100); do
    grep -q 'ready 1 cards' "$holderOut" && break
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
done
grep -q 'ready 1 cards' "$holderOut" || { echo "FAIL: the port holder did not start: $(cat "$holderOut")"; exit 1; }
out=$(timeout 60 ip netns exec "$ns" "$repo/scripts/demo.sh" "$build" --time 30 2>&1)
status=$?
[[ $status -eq 1 ]] || fail "with the port taken the demo exited $status: $out"
grep -q 'could not start' <<<"$out" || fail "no clear message with the port taken: $out"
grep -q 'card(s)' <<<"$out" && fail "the demo listed cards it did not start: $out"
left=$(leftOver "$holder")
[[ -z "$left" ]] || fail "processes of the demo left: $(ps -o pid=,args= -p ${left//$'\n'/,})"
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null

[[ $failed -eq 0 ]] && echo "PASS: demo"
exit $failed
