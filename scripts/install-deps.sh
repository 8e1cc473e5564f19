#!/usr/bin/env bash
# Installs the Debian 12 packages Netkite needs to build, test and run.
# Idempotent: asks apt only for what is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    mold  # links the many test programs fast
    libasan8 libubsan1 libtsan2  # the sanitizer builds of the tests
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
    qt6-l10n-tools qt6-translations-l10n
    qt6-httpserver-dev qt6-websockets-dev  # its CMake package needs the WebSockets one
    libgl-dev libvulkan-dev
    libcjson-dev libpcap-dev
    libbenchmark-dev  # bench/
    clang libclang-rt-14-dev  # the fuzz targets: libFuzzer, ASan, UBSan
    iproute2 xvfb xauth
    openbox xdotool  # the real program under a window manager, driven by keys
    fonts-wqy-microhei  # a CJK font, for the Chinese interface
    desktop-file-utils file  # the install test: desktop entry, icon sizes
    groff-base gzip  # the manual pages: rendered by the install test, gzipped for the package
    appstream  # the install test validates the AppStream metadata
    bash-completion  # the install test completes netkite-scan's words with it
    dpkg-dev  # the .deb: dpkg-shlibdeps finds its dependencies
    lintian  # checks the .deb
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
apt_run="$(dirname "$0")/apt-run.sh"
"$apt_run" update -qq
"$apt_run" install -y -qq --no-install-recommends "${missing[@]}"
