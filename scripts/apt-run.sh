#!/usr/bin/env bash
# Runs apt-get with the given arguments (through sudo when not root). When
# another package manager holds apt's or dpkg's lock (a desktop's automatic
# updates, often right after boot), says so and waits for it instead of
# failing, up to NETKITE_APT_WAIT seconds (default 1800).
set -uo pipefail

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
wait_limit=${NETKITE_APT_WAIT:-1800}
start=$SECONDS
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
said=0
while :; do
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "$@" 2>"$errors"
    status=$?
    # apt-get stops before changing anything when it cannot take a lock.
    if ((status == 0)) || ! grep -qE 'Could not get lock|Unable to (acquire|lock)' "$errors"; then
        cat "$errors" >&2
        exit "$status"
    fi
    if ((SECONDS - start >= wait_limit)); then
        cat "$errors" >&2
        echo "Another package manager still holds the lock after ${wait_limit} s; giving up." >&2
        exit "$status"
    fi
    if ((!said)); then
        holder=$(sed -nE 's/.*held by (process [0-9]+ \([^)]*\)).*/\1/p' "$errors" | head -n 1)
        echo "Waiting for another package manager${holder:+ ($holder)} to finish; it holds apt's lock ..." >&2
        said=1
    fi
    sleep 5
done
