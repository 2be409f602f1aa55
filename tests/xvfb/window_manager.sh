#!/usr/bin/env bash
# Marlowe under a window manager (openbox) on a 1280x1024 Xvfb screen: the window keeps its 800x600 against
# a resize request; the window manager's full-screen request (a desktop's full-screen key) makes it cover
# the screen, the picture scaled to fill it with bars above and below, and a click on the scaled button
# bar's Q.LOAD reaches that button (its notice shows); the request again brings the window back to its
# own size and place. In Alt+Return's full screen the request takes the game back to its window, as
# Alt+Return would. Screenshots of the title and of the notice in full screen go to OUTPUT_DIR.
# Usage: window_manager.sh GAME_DIR XCLOSE OUTPUT_DIR
set -euo pipefail
GAME_DIR=$1 XCLOSE=$2 OUT=$3
mkdir -p "$OUT"
XVFB_DIR=$(cd "$(dirname "$0")" && pwd)
source "$XVFB_DIR/work_folder.sh"
copy_game "$GAME_DIR" fresh
cat > "$WORK/inner.sh" <<INNER
set -euo pipefail
OUT="$OUT" WORK="$WORK"
source "$XVFB_DIR/player.sh"
start_openbox
trap 'kill \$wm 2>/dev/null || true' EXIT
# The screen point where the game's point (x, y) shows in full screen: scaled by 1.6, 32 rows of bar above.
at() { echo \$((\$1 * 8 / 5)) \$((32 + \$2 * 8 / 5)); }

start_game
own=\$(place "\$w")
[ "\${own#* }" = 800x600 ] || { echo "window at \$own, expected 800x600"; exit 1; }
# A resize request, and a second for it to take effect, as it would: the window must stay as it is.
xdotool windowsize "\$w" 1000 700; sleep 1
[ "\$(place "\$w")" = "\$own" ] || { echo "a resize request sized the window: \$(place "\$w")"; exit 1; }

"$XCLOSE" --full-screen Marlowe
wait_place "\$w" "0,0 1280x1024" "in the window manager's full screen"
click \$(at 40 40); shot title_full_screen
for bar in "640 10" "640 1010"; do
  [ "\$(level "$OUT/title_full_screen.png" \$bar)" = 0 ] || { echo "no black bar at \$bar"; exit 1; }
done
[ "\$(level "$OUT/title_full_screen.png" 640 512)" -gt 0 ] || { echo "no picture in the middle"; exit 1; }
# NEW GAME, the first line, and the bar's Q.LOAD: with no quick save its red notice shows in its place.
# The message window and its bar where they show, scaled.
MESSAGE=1088x160+96+806 BAR=944x32+288+749
before; click \$(at 400 316); shown \$MESSAGE a_line
before; click \$(at 400 200); shown \$MESSAGE a_line
# The notice stands for two seconds, and the rain behind it never lets the screen stand still: shots are
# taken from the click on until one shows it.
read -r nx ny <<< "\$(at 510 416)"
click \$(at 608 458); xdotool mousemove 40 40
shot_until "$OUT/quick_load_full_screen.png" 'red "$OUT/quick_load_full_screen.png" \$nx \$ny 256 38' ||
  { echo "the click on Q.LOAD did not reach it"; exit 1; }

"$XCLOSE" --full-screen Marlowe
wait_place "\$w" "\$own" "out of the window manager's full screen"
# Again a second for a resize request to take effect, as it would: the window must stay as it is.
xdotool windowsize "\$w" 1000 700; sleep 1
[ "\$(place "\$w")" = "\$own" ] || { echo "a resize request sized the window again: \$(place "\$w")"; exit 1; }

# Alt+Return's full screen, then the window manager's request: the game leaves its full screen as at Alt+Return,
# the window back at its own size and place (never the screen's size, framed and partly off the screen); the
# request again shows the window manager's full screen and takes it away; Alt+Return is the game's full
# screen again, and back.
xdotool windowfocus "\$w"
alt_return
wait_place "\$w" "0,0 1280x1024" "in full screen by Alt+Return"
for where in "\$own" "0,0 1280x1024" "\$own"; do
  "$XCLOSE" --full-screen Marlowe
  wait_place "\$w" "\$where" "after the window manager's request, from Alt+Return's full screen on"
done
alt_return
wait_place "\$w" "0,0 1280x1024" "in full screen by Alt+Return again"
alt_return
wait_place "\$w" "\$own" "back in the window from Alt+Return's full screen"

close_game "$XCLOSE"
INNER
"$XVFB_DIR/with_xvfb.sh" 1280x1024 bash "$WORK/inner.sh"
