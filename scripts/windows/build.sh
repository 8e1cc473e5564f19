#!/usr/bin/env bash
# Cross-builds Netkite for 64-bit Windows on Debian 12 and packs
# dist/netkite-windows-x64.zip.
#
#   scripts/windows/build.sh            everything (what `./netkite.sh windows` runs)
#   scripts/windows/build.sh --deps     only Qt and cJSON for Windows (cached)
#
# Qt and cJSON are built from Debian's own source packages with Debian's
# mingw-w64, once, into NETKITE_WINDOWS_CACHE (outside the clone; by default
# /var/cache/netkite-windows), in a folder named after the version and a hash
# of the options, so a change of either builds anew. Netkite's own build goes
# to NETKITE_WINDOWS_BUILD_DIR (default build-windows beside this clone's
# build); the build machine's own programs it needs to NETKITE_HOST_BUILD_DIR
# (below). JOBS sets the build jobs (default: all cores).
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
scripts="$here/scripts/windows"
cache="${NETKITE_WINDOWS_CACHE:-/var/cache/netkite-windows}"
build="${NETKITE_WINDOWS_BUILD_DIR:-$here/build-windows}"
dist="$here/dist"
jobs="${JOBS:-$(nproc)}"
toolchain="$scripts/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32
# Long builds yield to whatever else runs on the machine.
nice_cmd=(nice -n "${NETKITE_WINDOWS_NICE:-19}")

deps_only=0
[[ "${1:-}" == "--deps" ]] && deps_only=1

log() { echo "[windows] $*" >&2; }
now() { date +%s; }

"$here/scripts/install-deps.sh"   # the host Qt: moc, rcc, uic, lrelease
"$scripts/install-deps.sh"

mkdir -p "$cache"
# One build of the cache at a time (a second run waits, then finds it done).
exec 9>"$cache/.lock"
flock 9

# The version of the host's Qt: the Windows one must match its tools.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed -E 's/^([0-9.]+).*/\1/')
compiler_id=$("$triple-g++-posix" --version | head -n 1)

# --- Qt ---------------------------------------------------------------------
# Only the modules Netkite uses (Core, Gui, Widgets, Network, Test), with the
# libraries Qt bundles instead of system ones. tabletevent and sql are off
# because the source package lacks their Windows parts; directwrite3 because
# the platform plugin does not link with it. The second group leaves out
# what Netkite never uses, which is most of the build's time on a fresh
# machine: widgets and dialogs it has none of, the graphics view, document
# formats (ODF, Markdown, PDF), image formats other than PNG, ICO and BMP,
# TLS (the card's pages are plain HTTP) and the network cache and DNS
# lookups. FreeType stays: the offscreen platform the tests run on needs it.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF
    -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_openssl=OFF
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF -DFEATURE_libproxy=OFF
    -DFEATURE_glib=OFF -DFEATURE_gssapi=OFF -DFEATURE_pkg_config=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_doubleconversion=OFF

    -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF
    -DFEATURE_datetimeedit=OFF -DFEATURE_dial=OFF -DFEATURE_lcdnumber=OFF
    -DFEATURE_fontcombobox=OFF -DFEATURE_fontdialog=OFF -DFEATURE_colordialog=OFF
    -DFEATURE_wizard=OFF -DFEATURE_columnview=OFF -DFEATURE_datawidgetmapper=OFF
    -DFEATURE_undoview=OFF -DFEATURE_keysequenceedit=OFF -DFEATURE_splashscreen=OFF
    -DFEATURE_toolbox=OFF -DFEATURE_commandlinkbutton=OFF -DFEATURE_syntaxhighlighter=OFF
    -DFEATURE_scroller=OFF -DFEATURE_errormessage=OFF
    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_pdf=OFF -DFEATURE_movie=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_sessionmanager=OFF -DFEATURE_tuiotouch=OFF
    -DFEATURE_undocommand=OFF
    -DFEATURE_ssl=OFF -DFEATURE_schannel=OFF -DFEATURE_networkdiskcache=OFF -DFEATURE_dnslookup=OFF
    -DFEATURE_networklistmanager=OFF
)
qt_key=$( { echo "$qt_version"; echo "$compiler_id"; printf '%s\n' "${qt_options[@]}"; cat "$toolchain"; } \
    | sha256sum | cut -c1-12)
qt_prefix="$cache/qt-$qt_version-$qt_key"

# Unpacks Debian's source package $1 (with Debian's patches applied) into
# $cache/src and prints the folder.
debian_source() {
    local package=$1 dir
    mkdir -p "$cache/src"
    dir=$(find "$cache/src" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    if [[ -z "$dir" ]]; then
        (cd "$cache/src" && apt-get source -qq --only-source "$package" >&2)
        dir=$(find "$cache/src" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    fi
    [[ -n "$dir" ]] || { log "no source of $package"; exit 1; }
    echo "$dir"
}

if [[ ! -f "$qt_prefix/.complete" ]]; then
    src=$(debian_source qt6-base)
    log "building Qt $qt_version for Windows into $qt_prefix"
    start=$(now)
    work="$cache/work/qt-$qt_key"
    rm -rf "$work" "$qt_prefix"
    "${nice_cmd[@]}" cmake -S "$src" -B "$work" -G Ninja \
        "-DCMAKE_TOOLCHAIN_FILE=$toolchain" "-DCMAKE_INSTALL_PREFIX=$qt_prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${qt_options[@]}" >"$cache/qt-$qt_key-configure.log" 2>&1 \
        || { tail -n 40 "$cache/qt-$qt_key-configure.log" >&2; exit 1; }
    "${nice_cmd[@]}" cmake --build "$work" --parallel "$jobs" >"$cache/qt-$qt_key-build.log" 2>&1 \
        || { tail -n 40 "$cache/qt-$qt_key-build.log" >&2; exit 1; }
    cmake --install "$work" >/dev/null
    rm -rf "$work"
    touch "$qt_prefix/.complete"
    log "Qt built in $(( $(now) - start )) s"
fi

# --- cJSON ------------------------------------------------------------------
cjson_options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
    -DENABLE_CJSON_TEST=OFF -DENABLE_CJSON_UTILS=OFF -DENABLE_CUSTOM_COMPILER_FLAGS=OFF)
cjson_src=$(debian_source cjson)
cjson_version=$(basename "$cjson_src" | sed -E 's/^cjson-//')
cjson_key=$( { echo "$cjson_version"; echo "$compiler_id"; printf '%s\n' "${cjson_options[@]}"; cat "$toolchain"; } \
    | sha256sum | cut -c1-12)
cjson_prefix="$cache/cjson-$cjson_version-$cjson_key"
if [[ ! -f "$cjson_prefix/.complete" ]]; then
    log "building cJSON $cjson_version for Windows into $cjson_prefix"
    work="$cache/work/cjson-$cjson_key"
    rm -rf "$work" "$cjson_prefix"
    cmake -S "$cjson_src" -B "$work" -G Ninja "-DCMAKE_TOOLCHAIN_FILE=$toolchain" \
        "-DCMAKE_INSTALL_PREFIX=$cjson_prefix" "${cjson_options[@]}" >/dev/null
    cmake --build "$work" --parallel "$jobs" >/dev/null
    cmake --install "$work" >/dev/null
    rm -rf "$work"
    touch "$cjson_prefix/.complete"
fi

# Lets scripts/windows/test.sh find the same prefixes.
printf 'qt_prefix=%q\ncjson_prefix=%q\n' "$qt_prefix" "$cjson_prefix" >"$cache/current.env"
flock -u 9
((deps_only)) && exit 0

# --- Netkite ----------------------------------------------------------------
start=$(now)
# The images are drawn at build time by a program of the build machine. It
# comes from NETKITE_HOST_BUILD_DIR, a Linux build of this tree, when that is
# named (./netkite.sh test names its own), else from a build of its own.
host_build="${NETKITE_HOST_BUILD_DIR:-$build/host-tools}"
if [[ -z "${NETKITE_HOST_BUILD_DIR:-}" ]]; then
    cmake -S "$here" -B "$host_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DNETKITE_BUILD_TESTS=OFF -DNETKITE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$host_build" --parallel "$jobs" --target netkite-drawimages >/dev/null

# pkg-config (cJSON) sees only the Windows prefix, never the host's packages.
export PKG_CONFIG_LIBDIR="$cjson_prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=
cmake -S "$here" -B "$build" -G Ninja \
    "-DCMAKE_TOOLCHAIN_FILE=$toolchain" "-DCMAKE_PREFIX_PATH=$qt_prefix;$cjson_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DNETKITE_BUILD_BENCH=OFF -DNETKITE_BUILD_TESTS=ON \
    "-DNETKITE_WERROR=${NETKITE_WERROR:-OFF}" \
    "-DNETKITE_HOST_DRAWIMAGES=$host_build/tools/drawimages/netkite-drawimages" \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$scripts/wine-run.sh" >/dev/null
cmake --build "$build" --parallel "$jobs" --target netkite netkite-scan
log "Netkite cross-built in $(( $(now) - start )) s"

# --- the zip ------------------------------------------------------------------
runtime_dirs=("$qt_prefix/bin" "/usr/lib/gcc/$triple/12-posix" "/usr/$triple/lib")
stage="$dist/netkite-windows-x64"
rm -rf "$stage" "$dist/netkite-windows-x64.zip"
mkdir -p "$stage/platforms" "$stage/styles"
cp "$build/app/netkite.exe" "$build/tools/scan/netkite-scan.exe" "$stage/"
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt_prefix/plugins/styles/"*.dll "$stage/styles/"

# Every DLL the programs and plugins import that is not part of Windows:
# Qt's and the compiler's runtime, followed through their own imports.
copy_imports() {
    local file=$1 dll dir
    for dll in $("$triple-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
        [[ -f "$stage/$dll" ]] && continue
        for dir in "${runtime_dirs[@]}"; do
            if [[ -f "$dir/$dll" ]]; then
                cp "$dir/$dll" "$stage/"
                copy_imports "$stage/$dll"
                break
            fi
        done
    done
}
for file in "$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll; do
    copy_imports "$file"
done
"$triple-strip" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

# The catalogues on disk as well, where the program looks first, so that a
# corrected translation can be dropped in without a new build.
mkdir -p "$stage/translations"
cp "$build/resources/cn.qm" "$build/resources/en.qm" "$stage/translations/"
cp "$(sed -n 's/^NETKITE_QT_ZH_CN_QM:FILEPATH=//p' "$build/CMakeCache.txt")" "$stage/translations/qt_zh_CN.qm"

# The raw search needs a capture driver the operator installs.
sed 's/$/\r/' "$scripts/packet-driver.txt" | { printf '\xef\xbb\xbf'; cat; } >"$stage/PACKET-DRIVER.txt"

(cd "$dist" && zip -qr netkite-windows-x64.zip netkite-windows-x64)
log "packed $dist/netkite-windows-x64.zip ($(du -h "$dist/netkite-windows-x64.zip" | cut -f1))"

# --- the installer ------------------------------------------------------------
# dist/netkite-setup-x64.exe (netkite.nsi) from the same staged files. What
# the script includes is derived here: the icon, drawn from the PNGs kept in
# the repository; one line per staged file, installed and removed again by
# name (never a whole folder: /D= may name one that holds other files); and
# the paragraphs of packet-driver.txt about the capture driver, as they are.
start=$(now)
generated="$build/installer"
rm -rf "$generated" "$dist/netkite-setup-x64.exe"
mkdir -p "$generated"
convert "$here"/resources/icons/netkite-{16,32,48,64,128,256}.png "$generated/netkite.ico"
python3 - "$stage" "$scripts/packet-driver.txt" "$generated" <<'PY'
import os, sys

stage, packet_driver, generated = sys.argv[1:]

def nsis(text):
    if any(c in text for c in '"`\n'):
        sys.exit(f"cannot put {text!r} into the installer script")
    return text.replace("$", "$$")

def windows(relative):
    return "$INSTDIR" + "".join("\\" + nsis(part) for part in relative.split("/") if part)

folders, files = [], []
for root, dirs, names in os.walk(stage):
    dirs.sort()
    relative = "" if root == stage else os.path.relpath(root, stage)
    folders.append(relative)
    files.extend((relative, name) for name in sorted(names))
with open(os.path.join(generated, "files.nsh"), "w") as out:
    out.write("!macro NetkiteInstallFiles\n")
    for folder in folders:
        out.write(f'    SetOutPath "{windows(folder)}"\n')
        for relative, name in files:
            if relative == folder:
                out.write(f'    File "{nsis(os.path.join(stage, relative, name))}"\n')
    out.write("!macroend\n!macro NetkiteUninstallFiles\n")
    for relative, name in files:
        out.write(f'    Delete "{windows(os.path.join(relative, name))}"\n')
    for folder in sorted((f for f in folders if f), key=lambda f: -f.count("/")):
        out.write(f'    RMDir "{windows(folder)}"\n')
    out.write("!macroend\n")

# The English paragraph, then the Chinese one; Chinese lines join without a
# space.
paragraphs = [p for p in open(packet_driver, encoding="utf-8").read().split("\n\n") if "packet.dll" in p]
if len(paragraphs) != 2:
    sys.exit(f"{packet_driver}: expected one paragraph naming packet.dll in each language, found {len(paragraphs)}")
with open(os.path.join(generated, "packet-driver.nsh"), "w", encoding="utf-8") as out:
    for language, paragraph, joiner in (("ENGLISH", paragraphs[0], " "), ("SIMPCHINESE", paragraphs[1], "")):
        text = joiner.join(line.strip() for line in paragraph.strip().splitlines())
        out.write(f'LangString PacketDriverText ${{LANG_{language}}} "{nsis(text)}"\n')
PY
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
makensis -WX -V2 "-DVERSION=$version" "-DGENERATED=$generated" "-DOUTFILE=$dist/netkite-setup-x64.exe" \
    "$scripts/netkite.nsi" >"$generated/makensis.log" \
    || { cat "$generated/makensis.log" >&2; exit 1; }
log "made $dist/netkite-setup-x64.exe ($(du -h "$dist/netkite-setup-x64.exe" | cut -f1)) in $(( $(now) - start )) s"
