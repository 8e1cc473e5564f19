#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: exactly the program, netkite-scan,
# the catalogues, the desktop entry and the icons; the desktop entry passes
# desktop-file-validate, the PNGs have their sizes, and the installed
# netkite-scan runs from the prefix.
#
# Usage: tst_install.sh CMAKE BUILD_DIR
set -uo pipefail

cmake=$1
build=$2
for tool in desktop-file-validate file; do
    if ! command -v "$tool" >/dev/null; then
        # Reported as skipped; in CI it must run.
        if [[ "${CI:-}" == true ]]; then
            echo "FAIL: needs $tool (scripts/install-deps.sh), and CI needs this test to run"
            exit 1
        fi
        echo "SKIP: needs $tool (scripts/install-deps.sh)"
        exit 77
    fi
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

out=$("$cmake" --install "$build" --prefix "$prefix" 2>&1) || { echo "FAIL: cmake --install: $out"; exit 1; }

icons=share/icons/hicolor
expected="bin/netkite
bin/netkite-scan
share/applications/netkite.desktop
$icons/128x128/apps/netkite.png
$icons/16x16/apps/netkite.png
$icons/256x256/apps/netkite.png
$icons/32x32/apps/netkite.png
$icons/48x48/apps/netkite.png
$icons/64x64/apps/netkite.png
$icons/scalable/apps/netkite.svg
share/netkite/translations/cn.qm
share/netkite/translations/en.qm
share/netkite/translations/qt_zh_CN.qm"
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ "$installed" == "$expected" ]] || fail "installed files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$installed"))"

for program in netkite netkite-scan; do
    [[ -x "$prefix/bin/$program" ]] || fail "bin/$program is not executable"
done
for qm in cn en qt_zh_CN; do
    [[ -s "$prefix/share/netkite/translations/$qm.qm" ]] || fail "$qm.qm is empty"
done

for n in 16 32 48 64 128 256; do
    kind=$(file -b "$prefix/$icons/${n}x$n/apps/netkite.png")
    [[ "$kind" == "PNG image data, $n x $n,"* ]] || fail "${n}x$n icon is: $kind"
done
grep -q '<svg' "$prefix/$icons/scalable/apps/netkite.svg" || fail "the scalable icon is no SVG"

desktop=$prefix/share/applications/netkite.desktop
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
# Hints are advice; errors and warnings are not accepted.
grep -Eq ': (error|warning): ' <<<"$report" && fail "desktop-file-validate: $report"
for line in 'Type=Application' 'Exec=netkite' 'Icon=netkite' 'Terminal=false' 'Categories=Network;Utility;' \
            'Name=Netkite'; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks $line"
done
for key in 'Name\[zh_CN\]' 'Comment' 'Comment\[zh_CN\]'; do
    grep -Eq "^$key=.+" "$desktop" || fail "the desktop entry lacks $key"
done

help=$("$prefix/bin/netkite-scan" --help 2>&1) || fail "the installed netkite-scan --help failed: $help"
grep -q -- '--segment' <<<"$help" || fail "the installed netkite-scan --help printed: $help"

[[ $failed -eq 0 ]] && echo "PASS: install"
exit $failed
