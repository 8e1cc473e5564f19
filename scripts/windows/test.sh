#!/usr/bin/env bash
# Builds Netkite for Windows (build.sh, which also packs the zip) with its
# tests, and runs them under Wine, all inside a network namespace of its own
# (root; removed at the end):
#   1. the CTest tests of the Windows build (tests/windows/tests.cmake), each
#      in a throwaway Wine prefix (wine-run.sh);
#   2. netkite-scan.exe from the zip against the Linux netkite-cardsim on
#      loopback: the same cards and the same JSON as the Linux netkite-scan;
#      and its raw search without a capture driver (exit code 3);
#   3. the installer, silently into a fresh Wine prefix: the files, the
#      Start-menu shortcut, the uninstall entry, the installed
#      netkite-scan.exe against netkite-cardsim; then silently uninstalled,
#      the user's data and factory.ini left in place.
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
# The Linux peer and reference: netkite-cardsim and netkite-scan, from the
# same build of the build machine's programs as build.sh uses.
host_build="${NETKITE_HOST_BUILD_DIR:-$build/host-tools}"
cmake --build "$host_build" --parallel "$jobs" --target netkite-cardsim netkite-scan
log "build: $(( $(now) - start )) s"

ns="nkwin$$"
ip netns add "$ns"
trap 'ip netns del "$ns" 2>/dev/null || true' EXIT
ip -n "$ns" link set lo up
# Windows grants a socket the 8 MB buffers the UDP engine asks for; Linux caps
# them (per namespace) unless raised, and Wine asks Linux.
ip netns exec "$ns" sysctl -q -w net.core.rmem_max=16777216 net.core.wmem_max=16777216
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
cardsim="$host_build/tools/cardsim/netkite-cardsim"
linux_scan="$host_build/tools/scan/netkite-scan"
windows_scan="$here/dist/netkite-windows-x64/netkite-scan.exe"
cards=20
ip netns exec "$ns" "$cardsim" --cards "$cards" --first-ip 127.0.0.10 --duration 120 >"$work/cardsim.log" 2>&1 &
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

set +e
passed=0
failed=0
check() {  # check DESCRIPTION CONDITION-STATUS
    if [[ "$2" -eq 0 ]]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $1" >&2
        failed=$((failed + 1))
    fi
}
# The cards in MAC order (each scan lists them in the order they answered).
normalized() {
    python3 -c 'import json, sys
cards = json.load(open(sys.argv[1]))
print(json.dumps(sorted(cards, key=lambda card: card["mac"]), indent=1, sort_keys=True))' "$1"
}
count() { python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))))' "$1" 2>/dev/null || echo 0; }
found=$(count "$work/windows.json")
check "netkite-scan.exe listed $found cards, not $cards" "$([[ "$found" -eq "$cards" ]]; echo $?)"
diff -u <(normalized "$work/linux.json") <(normalized "$work/windows.json") >&2
check "netkite-scan.exe and the Linux netkite-scan differ" $?
check "netkite-scan.exe --raw without a capture driver: exit $raw_status, stderr: $(cat "$work/raw.err")" \
    "$([[ "$raw_status" -eq 3 ]] && grep -q packet.dll "$work/raw.err"; echo $?)"
found_raw=$(count "$work/windows-raw.json")
check "netkite-scan.exe --raw without a capture driver listed $found_raw cards by UDP, not $cards" \
    "$([[ "$found_raw" -eq "$cards" ]]; echo $?)"
log "netkite-scan.exe against netkite-cardsim: $(( $(now) - start )) s"

# --- 3. the installer ---------------------------------------------------------------
# Silently into a fresh prefix: the staged files, the Start-menu shortcut, the
# uninstall entry; the installed netkite-scan.exe lists the cards; silently out
# again, the user's data and the factory access code left in place.
start=$(now)
prefix="$work/installer-prefix"
in_prefix() { in_ns env NETKITE_WINE_PREFIX="$prefix" "$scripts/wine-run.sh" "$@"; }
installed="$prefix/drive_c/Program Files/Netkite"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Netkite"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Netkite'
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

in_prefix "$here/dist/netkite-setup-x64.exe" /S
status=$?
check "the installer ended with exit code $status" "$status"
diff -u <(cd "$here/dist/netkite-windows-x64" && { find . -type f; echo ./netkite.ico; echo ./uninstall.exe; } | sort) \
    <(cd "$installed" && find . -type f | sort) >&2
check "the installer did not install the staged files, the icon and the uninstaller" $?
tr -d '\0' <"$menu/Netkite.lnk" 2>/dev/null | grep -q 'Netkite\\netkite\.exe'
check "no Start-menu shortcut to netkite.exe" $?
in_prefix reg query "$key" | tr -d '\r' >"$work/uninstall-entry.txt"
for value in "DisplayName    REG_SZ    Netkite" "Publisher    REG_SZ    Netkite developers" \
             "DisplayVersion    REG_SZ    $version" "DisplayIcon    REG_SZ    C:\\Program Files\\Netkite\\netkite.ico" \
             "UninstallString    REG_SZ    \"C:\\Program Files\\Netkite\\uninstall.exe\"" \
             "QuietUninstallString    REG_SZ    \"C:\\Program Files\\Netkite\\uninstall.exe\" /S" \
             "EstimatedSize    REG_DWORD    0x"; do
    grep -qF "    $value" "$work/uninstall-entry.txt"
    status=$?
    check "the uninstall entry lacks \"$value\": $(cat "$work/uninstall-entry.txt")" "$status"
done

ip netns exec "$ns" "$cardsim" --cards "$cards" --first-ip 127.0.0.10 --duration 60 >"$work/cardsim2.log" 2>&1 &
cardsim_pid=$!
sleep 1
in_prefix 'C:\Program Files\Netkite\netkite-scan.exe' "${segment[@]}" --time 20 --until "$cards" --json \
    | tr -d '\r' >"$work/installed.json"
kill "$cardsim_pid" 2>/dev/null
wait "$cardsim_pid" 2>/dev/null
diff -u <(normalized "$work/linux.json") <(normalized "$work/installed.json") >&2
check "the installed netkite-scan.exe listed other cards than the Linux netkite-scan" $?

local_data=$(ls -d "$prefix"/drive_c/users/*/AppData/Local | grep -v /Public/ | head -n 1)
mkdir -p "$local_data/Netkite" "$prefix/drive_c/ProgramData/Netkite"
echo 'the user'"'"'s' >"$local_data/Netkite/conf"
printf '[General]\r\naccessCode=246810\r\n' >"$prefix/drive_c/ProgramData/Netkite/factory.ini"
# The uninstaller runs from a copy of itself; the run waits for it.
in_prefix 'C:\Program Files\Netkite\uninstall.exe' /S
status=$?
check "the uninstaller ended with exit code $status" "$status"
[[ ! -e "$installed" && ! -e "$menu" ]]
status=$?
check "the uninstaller left: $(find "$installed" "$menu" 2>/dev/null | tr '\n' ' ')" "$status"
in_prefix reg query "$key" >/dev/null 2>&1
check "the uninstall entry is still there" "$(($? == 0))"
[[ "$(cat "$local_data/Netkite/conf" 2>/dev/null)" == "the user's" ]] \
    && grep -q 'accessCode=246810' "$prefix/drive_c/ProgramData/Netkite/factory.ini" 2>/dev/null
check "the uninstaller removed the user's data or the factory access code" $?
log "the installer under Wine: $(( $(now) - start )) s"

echo "netkite-scan.exe and the installer: $passed passed, $failed failed"
((failed == 0))
