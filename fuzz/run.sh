#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time on a
# copy of its seed corpus; the committed corpus never grows. Exits non-zero
# when any target crashes, leaks, times out or fails to build.
#
#   fuzz/run.sh                  every target, FUZZ_SECONDS (60) each, FUZZ_JOBS
#                                (the cores) at a time
#   fuzz/run.sh fuzz_cloud_reply only the named targets
#   FUZZ_SECONDS=600 BUILD_DIR=/tmp/bf fuzz/run.sh
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=${*:-fuzz_udp_datagram fuzz_capture_batch fuzz_cloud_reply fuzz_segment_list fuzz_text_encoders fuzz_raw_reply fuzz_param_ini}

# The whole tree with clang, the sanitizers and libFuzzer's coverage; only the
# fuzz targets and what they use are built. Q_ASSERT stays on.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNETKITE_BUILD_FUZZ=ON -DNETKITE_BUILD_TESTS=OFF -DNETKITE_BUILD_BENCH=OFF \
    "-DNETKITE_WERROR=${NETKITE_WERROR:-OFF}" \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -DQT_FORCE_ASSERTS" \
    >/dev/null
# Quiet when it builds; a failure shows its compiler errors, which ninja
# writes to stdout.
if ! ninja -C "$build" netkite_fuzz >"$build/build.log" 2>&1; then
    grep -E -A6 '^FAILED:' "$build/build.log" | tail -n 80 >&2
    echo "fuzz/run.sh: the fuzz targets did not build (log: $build/build.log)" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/netkite-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
artifacts="$build/artifacts"
mkdir -p "$artifacts"

# One target on a copy of its seed corpus; its report (the final stats, or the
# log tail and where the crash inputs are) goes to stdout.
run_target() {
    target=$1
    corpus="$work/$target"
    mkdir -p "$corpus"
    cp "$here/corpus/$target/"* "$corpus/" 2>/dev/null || true
    # Earlier crash inputs are read as seeds too (never written to).
    extra=
    if [ -d "$here/regressions/$target" ]; then
        extra="$here/regressions/$target"
    fi
    echo "== $target (${seconds}s)"
    if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" "$corpus" $extra >"$work/$target.log" 2>&1; then
        grep -E '^#[0-9]+.*DONE|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' \
            "$work/$target.log" || true
    else
        echo "!! $target failed; log tail:"
        tail -n 40 "$work/$target.log"
        echo "!! crash inputs: $artifacts/$target-*"
        return 1
    fi
}

# FUZZ_JOBS targets at a time (default: the cores), each for its full time;
# they all take the same time, so they run in batches. Reports are printed
# whole, in the order of the targets.
jobs=${FUZZ_JOBS:-$(nproc)}
status=0
set -- $targets
while [ $# -gt 0 ]; do
    batch=
    pids=
    n=0
    while [ $# -gt 0 ] && [ "$n" -lt "$jobs" ]; do
        run_target "$1" >"$work/$1.report" 2>&1 &
        pids="$pids $!"
        batch="$batch $1"
        n=$((n + 1))
        shift
    done
    for pid in $pids; do
        wait "$pid" || status=1
    done
    for target in $batch; do
        cat "$work/$target.report"
    done
done
exit $status
