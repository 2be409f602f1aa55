#!/usr/bin/env bash
# Processor time of the demo game at a line of its first chapter where the rain falls hardest behind the
# two friends (Ren's line after the first answer of both questions: all 32 streaks, the chapter's music
# playing) and at its still last line (the picture of the lit house, the music faded out), in a real
# window under Xvfb with no sound card, or full screen. The game is played to those lines as a player
# would (xdotool, as the window tests play it). Given a second build folder, the two take turns round by
# round, and within a round each way of showing the game takes its turn.
#   [SCREEN=WxH] [WAYS="window alt-return window-manager"] bench/rain_line.sh [BUILD_DIR [OTHER_BUILD_DIR]]
#   (ROUNDS, 5; SECONDS_IDLE, 8)
# SCREEN is the X screen's size (800x600 unless set). WAYS are the ways the game is shown at the two lines
# (its window unless set): in its window; full screen by Alt+Return (the resolution adjuster's scaled full
# screen); full screen at the window manager's request (the window scaled to the screen). Where SCREEN or
# a full-screen way is asked for, a window manager (openbox) runs, as on a desktop.
# Prints per round, build and way the CPU in % of one core at each line, then per build and way the
# medians and ranges and the rain line's cost over the still line's (of the medians, and the range of the
# rounds'), and per full-screen way its medians over the window's; fails when a line is not what it should
# be (the still line changes on screen, the rain line does not), when full screen does not cover the
# screen, or when a game's log.txt tells of a fault.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
ROUNDS=${ROUNDS:-5}
SCREEN=${SCREEN:-}
WAYS=${WAYS:-window}
source "$ROOT/bench/game_under_xvfb.sh" rain
build_folders "$@"
# shellcheck source=tests/xvfb/player.sh
source "$ROOT/tests/xvfb/player.sh"

for way in $WAYS; do
    case $way in window | alt-return | window-manager) ;; *) echo "unknown way $way" >&2; exit 2 ;; esac
done
for b in "${!builds[@]}"; do
    if [ ! -x "${builds[$b]}/game/Marlowe" ]; then
        echo "${builds[$b]}/game/Marlowe missing: build the game target" >&2
        exit 2
    fi
    cp -r "${builds[$b]}/game" "$WORK/game$b"
done
XCLOSE=${builds[0]}/bin/xclose
if [[ " $WAYS " == *" window-manager "* && ! -x $XCLOSE ]]; then
    echo "$XCLOSE missing: build the xclose target" >&2
    exit 2
fi
start_xvfb 700 "${SCREEN:-800x600}"
export DISPLAY=$display SDL_AUDIODRIVER=dummy
read -r screen_w screen_h <<< "$(xwininfo -root | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')"
WM_PID=
trap '[ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null; cleanup' EXIT
if [ -n "$SCREEN" ] || [ "$WAYS" != window ]; then
    # Its stock settings, its log and session files in the work folder.
    XDG_CONFIG_HOME="$WORK" XDG_CACHE_HOME="$WORK" openbox >/dev/null 2>&1 &
    WM_PID=$!
    for _ in $(seq 100); do xwininfo -root -tree | grep -q '"Openbox"' && break; sleep 0.1; done
fi

# Whether the screen changes within a tenth of a second.
moving() {
    local a b
    a=$(import -window root rgb:- | md5sum)
    sleep 0.1
    b=$(import -window root rgb:- | md5sum)
    [ "$a" != "$b" ]
}

# The game's point (x, y) in its window, or on the screen where the picture fills it scaled with bars (as
# the window manager's full screen and the resolution adjuster place it).
window_id=
full=0
at() {
    if [ "$full" = 0 ]; then
        echo "$1 $2"
        return
    fi
    awk -v x="$1" -v y="$2" -v sw="$screen_w" -v sh="$screen_h" 'BEGIN {
        w = sw; h = sh
        if (sw * 600 <= sh * 800) h = int((2 * 600 * sw + 800) / 1600); else w = int((2 * 800 * sh + 600) / 1200)
        left = int((sw - w) / 2); top = int((sh - h) / 2)
        print int(left + (x + 0.5) * w / 800), int(top + (y + 0.5) * h / 600) }'
}
# A click as a hand makes it, at the game's point, on the game's window.
click() {
    read -r cx cy <<< "$(at "$1" "$2")"
    xdotool mousemove --window "$window_id" "$cx" "$cy"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}
rest_mouse() { xdotool mousemove --window "$window_id" 1 1; }
# Shows the game the way asked for, and waits until it covers the screen.
show() {
    case $1 in
        window) return ;;
        alt-return) xdotool keydown alt; sleep 0.1; xdotool key Return; sleep 0.1; xdotool keyup alt ;;
        window-manager) "$XCLOSE" --full-screen Marlowe ;;
    esac
    for _ in $(seq 100); do [ "$(place "$window_id")" = "0,0 ${screen_w}x$screen_h" ] && break; sleep 0.1; done
    if [ "$(place "$window_id")" != "0,0 ${screen_w}x$screen_h" ]; then
        echo "$1: the window is at $(place "$window_id"), not over the screen" >&2
        return 1
    fi
    full=1
}

# one_round DIR WAY: a first start of the game in DIR played to the two lines, shown WAY from the rain
# line on; sets rain and still to the % of a core at each.
one_round() {
    rm -rf "$1/save" "$1/cfg.cfg" "$1/log.txt"
    WORK=$1 start_game >/dev/null 2>&1
    GAME_PID=$pid
    window_id=$(xdotool search --name Marlowe | head -1)
    full=0
    click 40 40; sleep 2                 # the opening movie faded out
    click 400 316; sleep 2               # NEW GAME
    next; next; next; sleep 1            # the choice
    click 400 174; sleep 2               # its first answer, and Ren's line
    next; sleep 1                        # the thunder, and the question on a timer
    click 400 206; rest_mouse
    show "$2"
    rest_mouse; sleep 3
    if ! moving; then echo "no rain falls at the rain line" >&2; return 1; fi
    rain=$(process_cpu "$GAME_PID" | cut -d' ' -f1)
    for _ in $(seq 10); do next; done    # on to the last line
    rest_mouse; sleep 3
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
        for way in $WAYS; do
            one_round "$WORK/game$b" "$way"
            stills[$b $way]+="$still "
            rains[$b $way]+="$rain "
            ratios[$b $way]+="$(awk -v s="$still" -v w="$rain" 'BEGIN { printf "%.2f", (s > 0 ? w / s : 0) }') "
            echo "round $r, ${builds[$b]}, $way: still line $still %, rain line $rain %"
        done
    done
done
echo "screen ${screen_w}x$screen_h"
for b in "${!builds[@]}"; do
    for way in $WAYS; do
        # shellcheck disable=SC2086  # one value per word
        s=$(median ${stills[$b $way]}) w=$(median ${rains[$b $way]})
        # shellcheck disable=SC2086
        awk -v b="${builds[$b]}" -v way="$way" -v s="$s" -v w="$w" -v sr="$(spread ${stills[$b $way]})" \
            -v wr="$(spread ${rains[$b $way]})" -v rr="$(spread ${ratios[$b $way]})" 'BEGIN {
            printf "median %s, %s: still line %.2f %% (%s), rain line %.2f %% (%s) of a core (%.1fx; rounds %sx)\n",
                b, way, s, sr, w, wr, (s > 0 ? w / s : 0), rr }'
        if [ "$way" != window ] && [ -n "${rains[$b window]:-}" ]; then
            # shellcheck disable=SC2086
            awk -v b="${builds[$b]}" -v way="$way" -v s="$s" -v w="$w" -v ws="$(median ${stills[$b window]})" \
                -v ww="$(median ${rains[$b window]})" 'BEGIN {
                printf "  %s, %s over the window: rain line %.2fx, still line %.2fx\n", b, way,
                    (ww > 0 ? w / ww : 0), (ws > 0 ? s / ws : 0) }'
        fi
    done
done
check_game_log "$WORK"/game*
