#!/usr/bin/env bash
# The stage tool's winning taps for a stage and seed clear that stage in the game started
# with the same seed: the tool deals as the game does (guard included) and plays its rules.
set -euo pipefail
GAME=$1 RES=$2
STAGES="$(dirname "$GAME")/tools/stages"
fail() { echo "FAIL: $*" >&2; exit 1; }
for case in "3 1" "25 7" "80 2"; do
    read -r stage seed <<<"$case"
    taps=$("$STAGES" solve "$RES/Table/Stage.json" "$stage" --seed "$seed") || fail "stage $stage, seed $seed: $taps"
    end=$({ echo "$taps"; echo "wait 3"; echo state; } |
        SDL_AUDIODRIVER=dummy "$GAME" --resources "$RES" --drive - --seed "$seed" --stage "$stage" 2>/dev/null | tail -n 1)
    echo "$end" | python3 -c 'import json, sys; d = json.loads(sys.stdin.readline()); assert not d["playing"] and not d["board"], d' ||
        fail "stage $stage, seed $seed: the solver's taps did not clear the stage in the game"
done
echo "PASS: the solver's lines clear the game's deals"
