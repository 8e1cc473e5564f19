#!/usr/bin/env bash
# Builds Netkite for Windows (build.sh, which also packs the zip) with its
# tests, and runs them under Wine, all inside a network namespace of its own
# (root; removed at the end):
#   1. the CTest tests of the Windows build (tests/windows/tests.cmake), each
#      in a throwaway Wine prefix (wine-run.sh);
#   2. netkite-scan.exe from the zip against the Linux netkite-cardsim on
#      loopback: the same cards and the same JSON as the Linux netkite-scan;
#      and its raw search without a capture driver (exit code 3).
# Prints the time of each stage. JOBS: build jobs (default: all cores).
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
scripts="$here/scripts/windows"
build="${NETKITE_WINDOWS_BUILD_DIR:-$here/build-windows}"
jobs="${JOBS:-$(nproc)}"
now() { date +%s; }
log() { echo "[windows] $*" >&2; }

if [[ $(id -u) -ne 0 ]] || ! command -v ip >/dev/null; then
    echo "scripts/windows/test.sh needs root and ip (network namespaces)" >&2
    exit 1
fi

start=$(now)
"$scripts/build.sh"
cmake --build "$build" --parallel "$jobs"
# The Linux peer and reference: netkite-cardsim and netkite-scan.
cmake --build "$build/host-tools" --parallel "$jobs" --target netkite-cardsim netkite-scan
log "build: $(( $(now) - start )) s"

ns="nkwin$$"
ip netns add "$ns"
trap 'ip netns del "$ns" 2>/dev/null || true' EXIT
ip -n "$ns" link set lo up
# One adapter with an address for the adapter list; nothing is attached to
# its other end.
ip -n "$ns" link add nkwA type veth peer name nkwB
ip -n "$ns" addr add 10.77.0.1/24 dev nkwA
ip -n "$ns" link set nkwA up
ip -n "$ns" link set nkwB up
mac=$(ip -n "$ns" -br link show nkwA | awk '{print $3}' | tr ':' '-')
in_ns() { ip netns exec "$ns" "$@"; }

# --- 1. the tests ---------------------------------------------------------------
start=$(now)
in_ns env NETKITE_TEST_ADAPTER_MAC="$mac" NETKITE_TEST_ADAPTER_ADDRESS=10.77.0.1 \
    ctest --test-dir "$build" --output-on-failure --parallel 2
log "tests under Wine: $(( $(now) - start )) s"

# --- 2. netkite-scan.exe against netkite-cardsim ----------------------------------
start=$(now)
work=$(mktemp -d)
trap 'ip netns del "$ns" 2>/dev/null || true; rm -rf "$work"' EXIT
cardsim="$build/host-tools/tools/cardsim/netkite-cardsim"
linux_scan="$build/host-tools/tools/scan/netkite-scan"
windows_scan="$here/dist/netkite-windows-x64/netkite-scan.exe"
cards=20
in_ns "$cardsim" --cards "$cards" --first-ip 127.0.0.10 --duration 120 >"$work/cardsim.log" 2>&1 &
cardsim_pid=$!
sleep 1
segment=(--segment 127.0.0.1-127.0.0.100)
in_ns "$linux_scan" "${segment[@]}" --time 10 --until "$cards" --json >"$work/linux.json"
in_ns "$scripts/wine-run.sh" "$windows_scan" "${segment[@]}" --time 20 --until "$cards" --json \
    | tr -d '\r' >"$work/windows.json"
set +e
in_ns "$scripts/wine-run.sh" "$windows_scan" "${segment[@]}" --time 3 --raw --json \
    2>"$work/raw.err" | tr -d '\r' >"$work/windows-raw.json"
raw_status=${PIPESTATUS[0]}
set -e
kill "$cardsim_pid" 2>/dev/null || true
wait "$cardsim_pid" 2>/dev/null || true

failed=0
found=$(grep -o '"mac"' "$work/windows.json" | wc -l)
if [[ "$found" -ne "$cards" ]]; then
    echo "FAIL: netkite-scan.exe listed $found cards, not $cards" >&2
    failed=1
fi
if ! diff -u "$work/linux.json" "$work/windows.json" >&2; then
    echo "FAIL: netkite-scan.exe and the Linux netkite-scan differ" >&2
    failed=1
fi
if [[ "$raw_status" -ne 3 ]] || ! grep -q "packet.dll" "$work/raw.err"; then
    echo "FAIL: netkite-scan.exe --raw without a capture driver: exit $raw_status, stderr:" >&2
    cat "$work/raw.err" >&2
    failed=1
fi
found_raw=$(grep -o '"mac"' "$work/windows-raw.json" | wc -l)
if [[ "$found_raw" -ne "$cards" ]]; then
    echo "FAIL: netkite-scan.exe --raw without a capture driver listed $found_raw cards by UDP, not $cards" >&2
    failed=1
fi
log "netkite-scan.exe against netkite-cardsim: $(( $(now) - start )) s"
if ((failed)); then
    echo "2 passed, 1 failed" 
    exit 1
fi
echo "scan: 1 passed, 0 failed"
