#!/usr/bin/env bash
# Sanitizer builds of Netkite's tests.
#
#   1. AddressSanitizer + UndefinedBehaviorSanitizer (g++), build dir
#      build-asan: the whole tree without the benchmarks, then the unit tests
#      with ctest (the network-namespace end-to-end tests are left out), then
#      the real program closed while its raw worker is busy, in namespaces of
#      its own (tst_program_endtoend realProgramClosesDuringExchanges).
#   2. ThreadSanitizer (g++), build dir build-tsan: only the tests that run
#      code on more than one thread, run one by one.
#
# Usage: scripts/sanitizers.sh [asan|tsan|all]      (default: all)
# Environment: JOBS (parallel build jobs, default: nproc); ASAN_BUILD_DIR and
# TSAN_BUILD_DIR (defaults: build-asan and build-tsan in the repository).
#
# Every test talks only to 127.0.0.0/8 or to network namespaces it creates
# and removes; the netkite program runs only inside such a namespace.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

what=${1:-all}
case "$what" in
    asan|tsan|all) ;;
    *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac

jobs=${JOBS:-$(nproc)}
asan_dir=${ASAN_BUILD_DIR:-$repo/build-asan}
tsan_dir=${TSAN_BUILD_DIR:-$repo/build-tsan}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

# Tests that ctest does not run in the ASan/UBSan build:
#   tst_program_endtoend, tst_raw_endtoend - build network namespaces of their
#       own with "ip netns" and run the real backends there; left to the
#       ordinary build.
asan_excluded=(
    tst_program_endtoend
    tst_raw_endtoend
)

# The tests that run our code on more than one thread (QThread, worker
# objects, merges into the device table from another thread).
tsan_targets=(
    tst_records
    tst_search_udpthread
    tst_ipsearch_thread
    tst_devicetable
    tst_replystorm
    tst_mainwindow
    tst_language
    tst_logindialogs
    tst_operatoractions
)

configure() {
    local dir=$1 flags=$2
    shift 2
    cmake -S . -B "$dir" "${generator[@]}" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DNETKITE_BUILD_TESTS=ON \
        -DNETKITE_BUILD_BENCH=OFF \
        "-DCMAKE_CXX_FLAGS=$flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$flags" \
        "-DCMAKE_SHARED_LINKER_FLAGS=$flags" \
        "-DCMAKE_MODULE_LINKER_FLAGS=$flags" \
        "$@"
}

run_asan() {
    local start=$SECONDS
    echo "=== AddressSanitizer + UndefinedBehaviorSanitizer ($asan_dir)"
    configure "$asan_dir" \
        "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    cmake --build "$asan_dir" -j "$jobs"
    local built=$SECONDS

    local exclude
    exclude="^($(IFS='|'; echo "${asan_excluded[*]}"))\$"
    # detect_leaks=0: Qt keeps process-lifetime allocations (plugin loaders,
    # font database, thread data of the GUI thread) that it never frees at
    # exit; LeakSanitizer would fail every widget test on them.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir "$asan_dir" --output-on-failure -E "$exclude"
    # The exit order of the real program: its window (and with it both
    # workers) goes before the objects the workers use. It runs on a real X
    # server, whose keymap libxkbcommon copies with strndup from strings
    # that are not NUL-terminated: strict string checks would report that
    # library, not ours, so they are off for this one run.
    (cd "$asan_dir/tests" &&
        ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=1 \
        QT_QPA_PLATFORM=offscreen timeout 300 ./tst_program_endtoend realProgramClosesDuringExchanges)
    unset ASAN_OPTIONS UBSAN_OPTIONS
    echo "=== ASan/UBSan: build $((built - start)) s, tests $((SECONDS - built)) s"
}

run_tsan() {
    local start=$SECONDS
    echo "=== ThreadSanitizer ($tsan_dir)"
    # The build runs instrumented tools too (netkite-drawimages draws the
    # images with QPainter, which uses Qt's thread pool): same options.
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$repo/scripts/tsan.supp"
    configure "$tsan_dir" "-fsanitize=thread -fno-omit-frame-pointer"
    cmake --build "$tsan_dir" -j "$jobs" --target "${tsan_targets[@]}"
    local built=$SECONDS

    local failed=()
    for t in "${tsan_targets[@]}"; do
        echo "--- $t"
        # The tests look for their helper programs beside themselves and
        # rewrite the configuration file there: run them from their own dir.
        if ! (cd "$tsan_dir/tests" &&
              QT_QPA_PLATFORM=offscreen timeout 600 "./$t"); then
            failed+=("$t")
        fi
    done
    echo "=== TSan: build $((built - start)) s, tests $((SECONDS - built)) s"
    if ((${#failed[@]})); then
        echo "TSan: failed: ${failed[*]}" >&2
        return 1
    fi
}

case "$what" in
    asan) run_asan ;;
    tsan) run_tsan ;;
    all)  run_asan; run_tsan ;;
esac
echo "=== sanitizer builds passed"
