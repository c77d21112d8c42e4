#!/usr/bin/env bash
# A contact sheet of every stage as a player first sees it: headless screenshots of the game
# (seed 1, each stage laid out and settled), the board cropped out of each and tiled by
# ImageMagick's montage, fifty stages to a sheet.
#   tools/stage_sheet.sh [STAGEFILE] [OUTDIR]
# Defaults: resources/Table/Stage.json and docs/screenshots/stages; writes contact-sheet-1.png
# (stages 1-50) and contact-sheet-2.png (51-100, and so on). Needs build/test/pebbleford.
set -euo pipefail
cd "$(dirname "$0")/.."
file=$(realpath "${1:-resources/Table/Stage.json}")
out=${2:-docs/screenshots/stages}
game=build/test/pebbleford
command -v montage >/dev/null || { echo "stage_sheet: needs ImageMagick's montage" >&2; exit 1; }
[ -x "$game" ] || { echo "stage_sheet: build the game first ($game)" >&2; exit 1; }
count=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["Stages"]))' "$file")
work=$(mktemp -d)
mkdir -p "$work/crop"
trap 'rm -rf "$work"' EXIT
export game file work
# Three at a time: the machine is shared.
seq 1 "$count" | xargs -P3 -I{} bash -c '
    n=$(printf %03d {}); mkdir -p "$work/data-$n"
    "$game" --headless --stages "$file" --stage {} --seed 1 --frames 200 --data-dir "$work/data-$n" \
        --screenshot "$work/$n.png" >/dev/null 2>&1 || { echo "stage_sheet: stage {} failed" >&2; exit 1; }
    convert "$work/$n.png" -crop 720x720+0+160 +repage -resize 180x180 "$work/crop/$n.png"'
mkdir -p "$out"
sheet=1
for first in $(seq 1 50 "$count"); do
    last=$((first + 49 < count ? first + 49 : count))
    crops=()
    for i in $(seq "$first" "$last"); do crops+=("$work/crop/$(printf %03d "$i").png"); done
    montage -label '%t' "${crops[@]}" -tile 10x -geometry 180x180+3+3 -pointsize 16 -background '#f4efe4' \
        "$work/sheet.png"
    mv "$work/sheet.png" "$out/contact-sheet-$sheet.png"
    sheet=$((sheet + 1))
done
# The ten stages shown at full size.
for n in 001 010 012 022 025 039 050 069 075 100; do
    [ -f "$work/$n.png" ] && cp "$work/$n.png" "$out/stage-$n.png"
done
echo "stage_sheet: $count stages in $((sheet - 1)) sheets in $out"
