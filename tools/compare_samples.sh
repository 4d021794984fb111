#!/bin/sh
# The sample comparison table: every sample metafile as the program shows it, against
# LibreOffice's rendering of it (a developer's check; needs libreoffice-draw-nogui and
# python3-uno, which the program does not depend on).
#
#     tools/compare_samples.sh BUILD_DIR OUT_DIR [METAFILE_FOLDER]
#
# BUILD_DIR holds a build with compare_metafiles (tools/compare_metafiles); the references,
# the pictures of both and table.txt go into OUT_DIR. The folder defaults to the shared test
# data's metafiles.
set -eu
[ $# -ge 2 ] || { sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 2; }
build=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
samples=${3:-$here/../../shared/testdata/metafiles}
command -v soffice >/dev/null || { echo "soffice is not installed" >&2; exit 2; }
mkdir -p "$out/references" "$out/pictures"
render="$out/render-jobs.txt"
jobs="$out/jobs.txt"
: >"$render"
: >"$jobs"
for folder in emf emf-ea wmf; do
    [ -d "$samples/$folder" ] || continue
    mkdir -p "$out/references/$folder"
    for file in "$samples/$folder"/*; do
        case $file in *.emf | *.EMF | *.wmf | *.WMF) ;; *) continue ;; esac
        name=$(basename "$file")
        printf '%s\t%s\n' "$file" "$out/references/$folder/${name%.*}.png" >>"$render"
    done
done
# Drawn at the picture area's own size, so that a hairline is a pixel in both.
/usr/bin/python3 "$here/render_references.py" "$render" 351 270 || true
while IFS="$(printf '\t')" read -r file reference; do
    [ -f "$reference" ] && printf '%s\t%s\n' "$file" "$reference" >>"$jobs"
done <"$render"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
    "$build/tools/compare_metafiles" "$jobs" "$out/pictures" | tee "$out/table.txt"
