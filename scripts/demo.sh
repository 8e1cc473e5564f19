#!/usr/bin/env bash
# A plant of simulated cards on loopback, found by the command-line scan: shows
# the discovery working without real cards or any real interface.
#
# Usage: scripts/demo.sh BUILD_DIR [netkite-scan options]
# Exits 0 when the scan ran, 1 when the simulated cards could not be started;
# the simulator is stopped on every way out.
set -euo pipefail

build=${1:?usage: demo.sh BUILD_DIR [netkite-scan options]}
shift
cardsim="$build/tools/cardsim/netkite-cardsim"
scan="$build/tools/scan/netkite-scan"
cards=50
seconds=3

ready=$(mktemp)
simulator=
stop_simulator() {
    if [[ -n "$simulator" ]]; then
        kill "$simulator" 2>/dev/null || true
        wait "$simulator" 2>/dev/null || true
        simulator=
    fi
    rm -f "$ready"
}
trap stop_simulator EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Bounded even if this script is killed outright.
"$cardsim" --cards "$cards" --first-ip 127.0.0.10 --duration $((seconds + 30)) >"$ready" 2>&1 &
simulator=$!
for _ in $(seq 100); do
    grep -q "ready $cards cards" "$ready" && break
    kill -0 "$simulator" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q "ready $cards cards" "$ready"; then
    echo "netkite demo: the simulated cards could not start:" >&2
    sed 's/^/  /' "$ready" >&2
    echo "(is another program using UDP port 30376 on 127.0.0.1? stop it and try again)" >&2
    exit 1
fi

echo "Simulated cards on 127.0.0.10-127.0.0.59; searching 127.0.0.1-127.0.0.254 ..."
"$scan" --segment 127.0.0.1-127.0.0.255 --time "$seconds" --until "$cards" "$@"
