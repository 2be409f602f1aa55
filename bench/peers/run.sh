#!/usr/bin/env bash
# The game side by side with two other visual-novel engines, Ren'Py and ONScripter from Debian's packages
# (installed when missing), on the same small scene (content/), the engines taking turns round by round.
# Prints a table of medians (min-max) and per-round ratios to ONScripter, with each engine's version.
#   bench/peers/run.sh [BUILD_DIR...]   a build folder that has built the `game` target; build/ of this
#                                       repository by default; several are measured as engines of their own
#   REPEATS=5    rounds after a warm-up; a run takes about 30 s, so three engines take some 9 minutes
#   OUT=DIR      also keeps table.md, every run's figures (ENGINE.json) and the first-line screenshots there
#   PEERS="onscripter renpy"   the other engines; ratios are taken to the first one
# Writes nothing else outside a temporary folder removed at the end. Fails, with the lines, when the game's
# log.txt tells of a fault in its scene.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
REPEATS=${REPEATS:-5}
[[ $REPEATS =~ ^[1-9][0-9]*$ ]] || { echo "REPEATS must be a whole number above 0" >&2; exit 2; }
read -r -a peers <<< "${PEERS-onscripter renpy}"
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$ROOT/build")

"$ROOT/scripts/setup-debian.sh" --peers >&2
for p in "${peers[@]}"; do
    [ -x "$ROOT/bench/peers/engines/$p.sh" ] || { echo "no engine $p in bench/peers/engines" >&2; exit 2; }
done
engines=()
for b in "${builds[@]}"; do
    [ -d "$b" ] || { echo "$b: no build folder (cmake -S . -B build; cmake --build build --target game)" >&2; exit 2; }
    engines+=("marlowe=$(cd "$b" && pwd)")
done
[ ${#peers[@]} -gt 0 ] && engines=("${peers[0]}" "${engines[@]}" "${peers[@]:1}")
out=
if [ -n "${OUT:-}" ]; then
    mkdir -p "$OUT"
    out=$(cd "$OUT" && pwd)
fi

# A work folder removed at the end and a lock folder of the run's own, so that a copy of the game running
# elsewhere does not stop the one measured.
source "$ROOT/bench/game_under_xvfb.sh" peers
python3 -B "$ROOT/bench/peers/compare.py" "$WORK" "$out" "$REPEATS" "${engines[@]}"
# The game's scene as its last run logged it: an id its scripts did not make, or a file not read, fails.
check_game_log "$WORK"/marlowe*/game
