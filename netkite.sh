#!/usr/bin/env bash
# One entry for a fresh Debian 12 machine:
#   ./netkite.sh run [SCALE]    install what is missing, build, start Netkite
#   ./netkite.sh run --demo     the same, then a demo of simulated cards on loopback
#   ./netkite.sh test           install what is missing, build, run every test
#                               (also under ASan+UBSan and TSan), then every
#                               fuzz target for a bounded time; beside them,
#                               the Windows build and its tests under Wine (root)
#   ./netkite.sh bench [ARGS]   install what is missing, build (Release), run every
#                               benchmark; ARGS go to netkite-bench, e.g.
#                               --benchmark_filter=Raw
#   ./netkite.sh deb            install what is missing, build, package
#                               build/netkite_<version>_<arch>.deb
#   ./netkite.sh windows        install what is missing, cross-build for Windows
#                               and pack dist/netkite-windows-x64.zip
#                               (scripts/windows/build.sh)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="${NETKITE_BUILD_DIR:-$here/build}"

# build_targets [TARGET...]: configures and builds the named targets, or everything.
build_targets() {
    "$here/scripts/install-deps.sh"
    # NETKITE_WERROR=ON (CI) makes warnings in our own code errors.
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DNETKITE_WERROR=${NETKITE_WERROR:-OFF}" >/dev/null
    if (($# > 0)); then
        cmake --build "$build" --parallel --target "$@"
    else
        cmake --build "$build" --parallel
    fi
}

case "${1:-}" in
    run)
        shift
        # Only what is started: a newcomer waits for the window, not for the
        # tests and benchmarks.
        if [[ "${1:-}" == "--demo" ]]; then
            shift
            build_targets netkite netkite-scan netkite-cardsim
            exec "$here/scripts/demo.sh" "$build" "$@"
        else
            build_targets netkite
            # The first argument, when given, is the scale factor.
            exec "$build/app/netkite" "$@"
        fi
        ;;
    test)
        shift
        # The Windows stage (NETKITE_WINDOWS=0 leaves it out) runs its tests
        # in a network namespace: root only.
        windows=0
        if [[ "${NETKITE_WINDOWS:-1}" != 0 ]]; then
            if [[ $(id -u) -eq 0 ]]; then
                windows=1
            elif [[ "${CI:-}" == true ]]; then
                echo "netkite.sh: the Windows tests need root (a network namespace), and CI needs them to run" >&2
                exit 1
            else
                echo "netkite.sh: the Windows tests need root (a network namespace): left out" >&2
            fi
        fi
        mkdir -p "$build"
        linux_built="$build/.linux-built"
        rm -f "$linux_built"
        if ((windows)); then
            "$here/scripts/install-deps.sh"
            "$here/scripts/windows/install-deps.sh"
            # A pipeline of its own beside the Linux one, from the start:
            # Qt for Windows (built once into a cache outside the clone),
            # then, once the Linux build is there (its image generator, card
            # simulator and netkite-scan serve the Windows build and tests),
            # the cross build and its tests under Wine. The two share the
            # cores; either one's idle moments are the other's. setsid: a
            # failed run stops the whole pipeline with it, and the pipeline
            # is a scheduling group of its own, as large as this one (with the
            # kernel's autogroups a nice value would only rank it within itself).
            windows_log="$build/windows.log"
            NETKITE_WINDOWS_NICE=0 setsid bash -c '
                set -e
                "$1/scripts/windows/build.sh" --deps
                until [[ -e "$2" ]]; do sleep 2; done
                NETKITE_HOST_BUILD_DIR="$3" "$1/scripts/windows/test.sh"
            ' windows "$here" "$linux_built" "$build" >"$windows_log" 2>&1 &
            windows_pid=$!
            trap 'kill -- "-$windows_pid" 2>/dev/null || true' EXIT
        fi
        build_targets
        touch "$linux_built"
        ctest --test-dir "$build" --output-on-failure --parallel 2 "$@"
        # The unit tests again under AddressSanitizer + UBSan, the threaded
        # ones under ThreadSanitizer (NETKITE_SANITIZERS=0 skips both).
        if [[ "${NETKITE_SANITIZERS:-1}" != 0 ]]; then
            ASAN_BUILD_DIR="$build-asan" TSAN_BUILD_DIR="$build-tsan" "$here/scripts/sanitizers.sh" all
        fi
        # Every fuzz target for a bounded time (FUZZ_SECONDS, 60 by default).
        BUILD_DIR="$build-fuzz" "$here/fuzz/run.sh"
        if ((windows)); then
            echo "netkite.sh: waiting for the Windows stage (log: $windows_log)" >&2
            if ! wait "$windows_pid"; then
                tail -n 80 "$windows_log" >&2
                echo "netkite.sh: the Windows stage failed (log: $windows_log)" >&2
                exit 1
            fi
            trap - EXIT
            grep -E '^\[windows\]|^netkite-scan\.exe|^installer|tests passed' "$windows_log" || true
        fi
        ;;
    bench)
        shift
        # Its own optimised build, beside the everyday one; loopback and
        # in-memory wires only.
        bench_build="${NETKITE_BENCH_BUILD_DIR:-$here/build-bench}"
        "$here/scripts/install-deps.sh"
        cmake -S "$here" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$bench_build" --parallel --target netkite-bench
        exec "$bench_build/bench/netkite-bench" --benchmark_format=console "$@"
        ;;
    deb)
        shift
        build_targets
        (cd "$build" && cpack -G DEB)
        ;;
    windows)
        shift
        exec "$here/scripts/windows/build.sh" "$@"
        ;;
    *)
        echo "usage: $0 run [--demo] | test | bench [benchmark options] | deb | windows" >&2
        exit 2
        ;;
esac
