#!/usr/bin/env bash
# One entry for a fresh Debian 12 machine:
#   ./netkite.sh run [SCALE]    install what is missing, build, start Netkite
#   ./netkite.sh run --demo     the same, then a demo of simulated cards on loopback
#   ./netkite.sh test           install what is missing, build, run every test
#                               (also under ASan+UBSan and TSan), then every
#                               fuzz target for a bounded time, then the
#                               Windows build's tests under Wine (root)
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

build_all() {
    "$here/scripts/install-deps.sh"
    # NETKITE_WERROR=ON (CI) makes warnings in our own code errors.
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DNETKITE_WERROR=${NETKITE_WERROR:-OFF}" >/dev/null
    cmake --build "$build" --parallel
}

case "${1:-}" in
    run)
        shift
        build_all
        if [[ "${1:-}" == "--demo" ]]; then
            shift
            exec "$here/scripts/demo.sh" "$build" "$@"
        else
            # The first argument, when given, is the scale factor.
            exec "$build/app/netkite" "$@"
        fi
        ;;
    test)
        shift
        build_all
        # The Windows build (NETKITE_WINDOWS=0 leaves it out) needs Qt for
        # Windows, built once into a cache outside the clone: that build runs
        # beside the Linux tests at the lowest priority, on what they leave
        # idle, and the Windows tests follow them.
        windows=0
        if [[ "${NETKITE_WINDOWS:-1}" != 0 ]]; then
            if [[ $(id -u) -eq 0 ]]; then
                windows=1
                "$here/scripts/windows/install-deps.sh"
                deps_log="$build/windows-deps.log"
                # A session of its own, so that a failed run stops the whole
                # build with it.
                NETKITE_WINDOWS_NICE=19 setsid "$here/scripts/windows/build.sh" --deps >"$deps_log" 2>&1 &
                deps_pid=$!
                trap 'kill -- "-$deps_pid" 2>/dev/null || true' EXIT
            else
                echo "netkite.sh: the Windows tests need root (a network namespace): left out" >&2
            fi
        fi
        ctest --test-dir "$build" --output-on-failure --parallel 2 "$@"
        # The unit tests again under AddressSanitizer + UBSan, the threaded
        # ones under ThreadSanitizer (NETKITE_SANITIZERS=0 skips both).
        if [[ "${NETKITE_SANITIZERS:-1}" != 0 ]]; then
            ASAN_BUILD_DIR="$build-asan" TSAN_BUILD_DIR="$build-tsan" "$here/scripts/sanitizers.sh" all
        fi
        # Every fuzz target for a bounded time (FUZZ_SECONDS, 60 by default).
        BUILD_DIR="$build-fuzz" "$here/fuzz/run.sh"
        if ((windows)); then
            echo "netkite.sh: waiting for Qt for Windows (log: $deps_log)" >&2
            if ! wait "$deps_pid"; then
                tail -n 40 "$deps_log" >&2
                exit 1
            fi
            trap - EXIT
            # Cross-built with its tests, run under Wine in a namespace; the
            # Linux programs it needs (image generator, card simulator, the
            # Linux netkite-scan) are the ones just built and tested.
            NETKITE_HOST_BUILD_DIR="$build" "$here/scripts/windows/test.sh"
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
        build_all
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
