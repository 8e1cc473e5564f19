#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: exactly the program, netkite-scan,
# the catalogues, the desktop entry, the icons, the manual pages, the
# completion of netkite-scan, the AppStream metadata and the package's
# changelog and copyright; the desktop entry passes desktop-file-validate, the
# PNGs have their sizes, the pages render without a warning and name every
# option, the metadata validates, bash-completion finds the completion under
# the prefix and it completes, and both installed programs tell their version
# (netkite without a display).
#
# Usage: tst_install.sh CMAKE BUILD_DIR VERSION
set -uo pipefail

cmake=$1
build=$2
version=$3
bash_completion=/usr/share/bash-completion/bash_completion
for tool in desktop-file-validate file groff appstreamcli "$bash_completion"; do
    if ! command -v "$tool" >/dev/null && [[ ! -f "$tool" ]]; then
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
metainfo=share/metainfo/org.example.netkite.metainfo.xml
expected="bin/netkite
bin/netkite-scan
share/applications/netkite.desktop
share/bash-completion/completions/netkite-scan
share/doc/netkite/changelog.Debian.gz
share/doc/netkite/copyright
$icons/128x128/apps/netkite.png
$icons/16x16/apps/netkite.png
$icons/256x256/apps/netkite.png
$icons/32x32/apps/netkite.png
$icons/48x48/apps/netkite.png
$icons/64x64/apps/netkite.png
$icons/scalable/apps/netkite.svg
share/man/man1/netkite-scan.1.gz
share/man/man1/netkite.1.gz
$metainfo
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

# One line each on stdout; netkite answers before it needs a display.
for program in netkite netkite-scan; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --version 2>"$prefix/stderr")
    status=$?
    [[ $status -eq 0 && "$out" == "$program $version" && ! -s "$prefix/stderr" ]] \
        || fail "$program --version: exit code $status, printed: $out; on stderr: $(cat "$prefix/stderr")"
done
rm -f "$prefix/stderr"

man1=$prefix/share/man/man1
for page in netkite netkite-scan; do
    report=$(zcat "$man1/$page.1.gz" | groff -man -ww -z 2>&1) && [[ -z "$report" ]] \
        || fail "$page.1 does not render cleanly: $report"
done
# The words of a page's tagged paragraphs (.TP): its options, one a line.
tags() { zcat "$1" | awk '/^\.TP/ { getline; print }' | tr ' ' '\n'; }
# Every option --help lists has a paragraph of its own.
scan_tags=$(tags "$man1/netkite-scan.1.gz")
for option in $(grep -Eo -- '--[a-z][a-z-]+' <<<"$help" | sort -u); do
    grep -qxF -- "${option//-/\\-}" <<<"$scan_tags" || fail "netkite-scan.1 does not describe $option"
done
tags "$man1/netkite.1.gz" | grep -qxF -- '\-\-version' || fail "netkite.1 does not describe --version"

report=$(appstreamcli validate --no-net "$prefix/$metainfo" 2>&1) || fail "appstreamcli validate: $report"
grep -Eq '^[EW]:' <<<"$report" && fail "appstreamcli validate: $report"
grep -qF '<launchable type="desktop-id">netkite.desktop</launchable>' "$prefix/$metainfo" \
    || fail "the metainfo does not launch the installed netkite.desktop"
grep -qF "<release version=\"$version\"" "$prefix/$metainfo" || fail "the metainfo has no release $version"

newest=$(zcat "$prefix/share/doc/netkite/changelog.Debian.gz" | head -n 1)
[[ "$newest" == "netkite ($version-"* ]] || fail "the changelog's newest entry is: $newest"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$prefix/share/doc/netkite/copyright" || fail "the copyright file is not machine-readable"

# bash-completion finds the completion under the prefix's data directory, as
# it does under /usr/share, and it completes. A row: the words typed (the
# last one the word being completed), a pattern every candidate matches, and
# one candidate that must be among them.
completions() {
    XDG_DATA_DIRS="$prefix/share" BASH_COMPLETION_USER_DIR=/nonexistent bash --norc --noprofile -c '
        source "$0"
        __load_completion netkite-scan || { echo "no completion found"; exit 1; }
        function=$(complete -p netkite-scan | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "$function" netkite-scan "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' "$bash_completion" netkite-scan "$@"
}
while IFS='|' read -r words pattern member; do
    read -ra typed <<<"$words"
    [[ "$words" == *' ' ]] && typed+=("")
    got=$(completions "${typed[@]}" 2>&1)
    bad=$(grep -Ev "^($pattern)\$" <<<"$got")
    grep -qxF -- "$member" <<<"$got" && [[ -z "$bad" ]] \
        || fail "completing '$words' gave: $(tr '\n' ' ' <<<"$got")"
done <<'ROWS'
--int|--interface|--interface
--raw --interface |[^ -][^ ]*|lo
--raw --interface l|l.*|lo
set-n|set-network|set-network
wa|watch|watch
watch --j|--json|--json
--segment 127.0.0.1-127.0.0.9 watch --|--[a-z-]+|--trace
watch --cs|none|
lo|log|log
log --|--[a-z]+|--mac
set-network 02-4e-4b-00-00-01 --d|--dhcp|--dhcp
restore 02-4e-4b-00-00-01 --|--[a-z-]+|--follow-time
as|assign|assign
assign --unreachable --|--[a-z-]+|--dry-run
--raw assign --r|--r[a-z]+|--range
ROWS

[[ $failed -eq 0 ]] && echo "PASS: install"
exit $failed
