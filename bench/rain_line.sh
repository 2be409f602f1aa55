#!/usr/bin/env bash
# Processor time of the demo game at a line of its first chapter where the rain falls hardest behind the
# two friends (Ren's line after the first answer of both questions: all 32 streaks, the chapter's music
# playing) and at its still last line (the picture of the lit house, the music faded out), in a real
# window under Xvfb with no sound card. The game is played to those lines as a player would (xdotool, as
# the window tests play it). Given a second build folder, the two take turns round by round.
#   bench/rain_line.sh [BUILD_DIR [OTHER_BUILD_DIR]]     (ROUNDS, 5; SECONDS_IDLE, 8)
# Prints per round and build the CPU in % of one core at each line, then per build the medians and ranges
# and the rain line's cost over the still line's (of the medians, and the range of the rounds'); fails
# when a line is not what it should be (the still line changes on screen, the rain line does not) or when
# a game's log.txt tells of a fault.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
ROUNDS=${ROUNDS:-5}
source "$ROOT/bench/game_under_xvfb.sh" rain
build_folders "$@"
# shellcheck source=tests/xvfb/player.sh
source "$ROOT/tests/xvfb/player.sh"

for b in "${!builds[@]}"; do
    if [ ! -x "${builds[$b]}/game/Marlowe" ]; then
        echo "${builds[$b]}/game/Marlowe missing: build the game target" >&2
        exit 2
    fi
    cp -r "${builds[$b]}/game" "$WORK/game$b"
done
start_xvfb 700
export DISPLAY=$display SDL_AUDIODRIVER=dummy

# Whether the screen changes within a tenth of a second.
moving() {
    local a b
    a=$(import -window root rgb:- | md5sum)
    sleep 0.1
    b=$(import -window root rgb:- | md5sum)
    [ "$a" != "$b" ]
}

# one_round DIR: a first start of the game in DIR played to the two lines; sets rain and still to the % of
# a core at each.
one_round() {
    rm -rf "$1/save" "$1/cfg.cfg" "$1/log.txt"
    WORK=$1 start_game >/dev/null 2>&1
    GAME_PID=$pid
    click 40 40; sleep 2                 # the opening movie faded out
    click 400 316; sleep 2               # NEW GAME
    next; next; next; sleep 1            # the choice
    click 400 174; sleep 2               # its first answer, and Ren's line
    next; sleep 1                        # the thunder, and the question on a timer
    click 400 206; xdotool mousemove 40 40; sleep 3
    if ! moving; then echo "no rain falls at the rain line" >&2; return 1; fi
    rain=$(process_cpu "$GAME_PID" | cut -d' ' -f1)
    for _ in $(seq 10); do next; done    # on to the last line
    xdotool mousemove 40 40; sleep 3
    if moving; then echo "the still line moves on screen" >&2; return 1; fi
    still=$(process_cpu "$GAME_PID" | cut -d' ' -f1)
    kill "$GAME_PID"
    wait "$GAME_PID" 2>/dev/null || true
    GAME_PID=
}

# (The player's functions use i themselves: the builds are counted with b.)
declare -A stills rains ratios
for r in $(seq "$ROUNDS"); do
    for b in "${!builds[@]}"; do
        one_round "$WORK/game$b"
        stills[$b]+="$still "
        rains[$b]+="$rain "
        ratios[$b]+="$(awk -v s="$still" -v w="$rain" 'BEGIN { printf "%.2f", (s > 0 ? w / s : 0) }') "
        echo "round $r, ${builds[$b]}: still line $still %, rain line $rain %"
    done
done
for b in "${!builds[@]}"; do
    # shellcheck disable=SC2086  # one value per word
    s=$(median ${stills[$b]}) w=$(median ${rains[$b]})
    # shellcheck disable=SC2086
    awk -v b="${builds[$b]}" -v s="$s" -v w="$w" -v sr="$(spread ${stills[$b]})" -v wr="$(spread ${rains[$b]})" \
        -v rr="$(spread ${ratios[$b]})" 'BEGIN {
        printf "median %s: still line %.2f %% (%s), rain line %.2f %% (%s) of a core (%.1fx; rounds %sx)\n",
            b, s, sr, w, wr, (s > 0 ? w / s : 0), rr }'
done
check_game_log "$WORK"/game*
