#!/usr/bin/env bash
# Every file of the resource folder, damaged in every way that applies (missing, empty, another
# JSON value, a NUL byte, a FIFO, a link, a folder, wrong types, numbers out of range, paths out
# of the folder): start-up stops with exit status 1 and exactly one line on stderr, which names
# the damaged file. A FIFO never holds start-up (each run has a time limit). Needs no display.
GAME=$1 RES=$2
set -uo pipefail
WORK=$(mktemp -d /tmp/pebbleford-damaged-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
mkdir -p "$WORK/pristine" "$WORK/outside"
cp -r "$RES"/. "$WORK/pristine/"

# One case: a copy of the folder (hard links: a damage always replaces a file, never writes into
# it), one file damaged, one run. Prints nothing when it passes, else one FAIL line.
one_case() {
    local n=$1 file=$2 damage=$3 arg=${4:-}
    local dir="$WORK/case$n" res="$WORK/case$n/res"
    mkdir -p "$dir" && cp -al "$WORK/pristine" "$res"
    local target="$res/$file"
    rm -rf "$target"
    case $damage in
    missing) ;;
    empty) : >"$target" ;;
    text) printf '%s' "$arg" >"$target" ;;
    nul) { cat "$WORK/pristine/$file"; printf '\0{"junk": '; } >"$target" ;;
    half) head -c "$(($(stat -c %s "$WORK/pristine/$file") / 2))" "$WORK/pristine/$file" >"$target" ;;
    head44) head -c 44 "$WORK/pristine/$file" >"$target" ;;
    flip) python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); d[len(d) // 2] ^= 0x10
open(sys.argv[2], "wb").write(d)' "$WORK/pristine/$file" "$target" ;;
    garbage) printf 'not this kind of file at all\n' >"$target" ;;
    fifo) mkfifo "$target" ;;
    link) cp "$WORK/pristine/$file" "$WORK/outside/$n" && ln -s "$WORK/outside/$n" "$target" ;;
    folder) mkdir "$target" ;;
    esac
    local err status lines
    err=$(timeout 20 "$GAME" --headless --frames 10 --resources "$res" --data-dir "$dir/data" 2>&1 >/dev/null)
    status=$?
    lines=$(printf '%s\n' "$err" | grep -c .)
    if [ "$status" != 1 ] || [ "$lines" != 1 ] || [[ "$err" != *"$file"* ]]; then
        echo "FAIL: $file $damage${arg:+ $arg}: exit $status, $lines lines: ${err:0:400}"
    fi
    rm -rf "$dir"
}
export -f one_case
export WORK GAME

cases="$WORK/cases"
add() { printf '%s\0' "$@" >>"$cases"; printf '\n' >>"$cases.count"; }
: >"$cases"
: >"$cases.count"
n=0
case_of() { # case_of FILE DAMAGE [TEXT]
    n=$((n + 1))
    add "$n" "$1" "$2" "${3:-}"
}

json_files=(Config.json SoundPlayer.json Tables.json fonts.json publisher.json Table/Stage.json)
for f in "$RES"/sprites/*.json "$RES"/templates/*.json; do json_files+=("${f#"$RES"/}"); done
for f in "${json_files[@]}"; do
    for d in missing empty nul half garbage fifo link folder; do case_of "$f" "$d"; done
    case_of "$f" text '[]'
    case_of "$f" text '{"a": 1e400}'
    case_of "$f" text '{"a": 1, "a": 2}'
done
for f in "$RES"/sprites/*.png; do
    for d in missing empty half flip garbage fifo link folder; do case_of "${f#"$RES"/}" "$d"; done
done
for f in "$RES"/sounds/*.wav "$RES"/sounds/*.ogg; do
    for d in missing empty head44 garbage fifo link folder; do case_of "${f#"$RES"/}" "$d"; done
done
for f in "$RES"/fonts/*.ttf; do
    for d in missing empty garbage fifo link folder; do case_of "${f#"$RES"/}" "$d"; done
done

# Wrong types, numbers out of range, paths out of the folder, and what each file must hold.
case_of Config.json text '{"IconAtlas": 5}'
case_of Config.json text '{"IconAtlas": "../Icons"}'
case_of Config.json text '{"DynamicAtlas": "Nowhere"}'
case_of Config.json text '{"_textColorDefines": [{"key_string": "a", "color": "red"}]}'
case_of Config.json text '{"_imageColorDefines": {"key_string": "a"}}'
case_of SoundPlayer.json text '{}'
case_of SoundPlayer.json text '{"soundDatas": 5}'
case_of SoundPlayer.json text '{"soundDatas": [{"soundKey": "bgm", "audioData": "/etc/passwd"}]}'
case_of SoundPlayer.json text '{"soundDatas": [{"soundKey": "bgm", "audioData": "../../../../etc/passwd"}]}'
case_of SoundPlayer.json text '{"soundDatas": [{"soundKey": "bgm", "audioData": "sounds/none.wav"}]}'
case_of SoundPlayer.json text '{"soundDatas": [{"soundKey": 1, "audioData": "sounds/bgm.ogg"}]}'
case_of SoundPlayer.json text '{"soundDatas": [{"soundKey": "bgm", "audioData": "Config.json"}]}'
case_of Tables.json text '{"tableList": 5}'
case_of Tables.json text '{"tableList": [{"type": "Nope"}]}'
case_of Tables.json text '{"tableList": [{"mFirstKey": []}]}'
case_of Tables.json text '{"tableList": [{"type": "Localize", "mFirstKey": ["a", "b"], "mDataList": [{}]}]}'
case_of Tables.json text '{"tableList": [{"type": "Localize", "mFirstKey": [1], "mDataList": [{}]}]}'
case_of Tables.json text '{"tableList": [{"type": "Localize", "mFirstKey": ["a"], "mDataList": [{"_en": 5}]}]}'
case_of Tables.json text '{"tableList": [{"type": "SampleTable", "mFirstKey": ["1"], "mSecondKey": ["2"], "mDataList": [{"_idx": 1e10}]}]}'
case_of Tables.json text '{"tableList": [{"type": "SampleTable", "mFirstKey": ["x"], "mSecondKey": ["2"], "mDataList": [{}]}]}'
case_of fonts.json text '{}'
case_of fonts.json text '{"text": []}'
case_of fonts.json text '{"text": ["fonts/none.ttf"]}'
case_of fonts.json text '{"text": ["/usr/share/fonts/none.ttf"], "fallback": ["../fonts/x.ttf"]}'
case_of fonts.json text '{"text": ["/usr/share/fonts/none.ttf"], "fallback": ["Config.json"]}'
case_of publisher.json text '{"ads_sdk_key": 5}'
case_of Table/Stage.json text '{"Stages": []}'
case_of Table/Stage.json text '{"Stages": [{"stage": 1e10, "blockTypeCnt": 1, "even_interval_y": false, "tiles": []}]}'
case_of sprites/UI.json text '{"texture": "../UI.png", "sprites": {}}'
case_of sprites/UI.json text '{"texture": "UI.png", "sprites": {"a": {"x": 1e10, "y": 0, "w": 1, "h": 1}}}'
case_of sprites/UI.json text '{"texture": "UI.png", "sprites": {"a": {"x": 5000, "y": 0, "w": 10, "h": 10}}}'
case_of sprites/Icons.json text '{"texture": "Missing.png", "sprites": {}}'
for t in "$RES"/templates/*.json; do case_of "templates/$(basename "$t")" text '{}'; done
case_of templates/MatchParticle.json text '{"name": "M", "components": [{"type": "ParticleSystem", "count": 2000000000}]}'
case_of templates/MatchParticle.json text '{"name": "M", "components": [{"type": "ParticleSystem", "count": 1e10}]}'
case_of templates/MatchParticle.json text '{"name": "M", "components": [{"type": "ParticleSystem", "lifetime": "long"}]}'
case_of templates/MatchParticle.json text '{"name": "M", "components": [{"type": "ParticleSystem", "colors": ["#12"]}]}'
case_of templates/Tile.json text '{"name": "Tile", "pos": [1e300, 0], "components": [{"type": "Tile"}]}'
case_of templates/Tile.json text '{"name": "Tile", "components": [{"type": "Tile", "depth": 99999999999}]}'
case_of templates/PopupFail.json text '{"name": "P", "components": [{"type": "PopupFail"}], "children": [{"name": "T", "components": [{"type": "Text", "fontSize": 1e9}]}]}'
case_of templates/PopupStop.json text '{"name": "P", "components": [{"type": "Canvas", "sortingOrder": 1e10}, {"type": "PopupStop"}]}'

total=$(wc -l <"$cases.count")
started=$(date +%s.%N)
failures=$(xargs -0 -n 4 -P "${PEBBLEFORD_JOBS:-4}" bash -c 'one_case "$@"' _ <"$cases")
took=$(echo "$(date +%s.%N) - $started" | bc)
count=0
if [ -n "$failures" ]; then
    echo "$failures" >&2
    count=$(echo "$failures" | wc -l)
fi

# Files named on the command line: a FIFO is refused at once, with one line naming it.
mkfifo "$WORK/fifo.json" "$WORK/fifo.rec"
for args in "--stages $WORK/fifo.json --headless --frames 10" "--editor $WORK/fifo.json --headless" \
    "--replay $WORK/fifo.rec"; do
    # shellcheck disable=SC2086
    err=$(timeout 20 "$GAME" --resources "$RES" --data-dir "$WORK/data" $args 2>&1 >/dev/null)
    status=$?
    if [ "$status" = 0 ] || [ "$status" = 124 ] || [ "$(printf '%s\n' "$err" | grep -c .)" != 1 ] ||
        [[ "$err" != *"$WORK/fifo."* ]]; then
        echo "FAIL: $args: exit $status: ${err:0:300}" >&2
        count=$((count + 1))
    fi
    total=$((total + 1))
done
# The editor builds the game's tile template: a damaged one is refused, not a crash.
mkdir -p "$WORK/editor" && cp -al "$WORK/pristine" "$WORK/editor/res"
rm "$WORK/editor/res/templates/Tile.json" && printf '{}' >"$WORK/editor/res/templates/Tile.json"
err=$("$GAME" --resources "$WORK/editor/res" --editor "$WORK/editor/new.json" --headless 2>&1 >/dev/null)
status=$?
if [ "$status" != 1 ] || [ "$(printf '%s\n' "$err" | grep -c .)" != 1 ] || [[ "$err" != *"templates/Tile.json"* ]]; then
    echo "FAIL: the editor with a damaged tile template: exit $status: ${err:0:300}" >&2
    count=$((count + 1))
fi
total=$((total + 1))
# The editor names a file it refuses once, not twice.
printf '{"Stages": 5}' >"$WORK/bad.json"
err=$("$GAME" --resources "$RES" --editor "$WORK/bad.json" --headless 2>&1 >/dev/null)
if [ "$(printf '%s\n' "$err" | grep -c .)" != 1 ] || [[ "$err" != *"bad.json"* ]]; then
    echo "FAIL: the editor's refusal is not one line: $err" >&2
    count=$((count + 1))
fi
total=$((total + 1))

if [ "$count" != 0 ]; then
    echo "$count of $total damaged-resource cases failed" >&2
    exit 1
fi
echo "PASS: $total damaged-resource cases, each one line naming the file, exit 1 (${took}s)"
