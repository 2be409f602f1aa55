#!/usr/bin/env bash
# Switches Marlowe to full screen and back with Alt+Return under Xvfb at 1280x1024, by default with no
# window manager: full screen covers the screen from its top-left corner (window at 0,0, screen size, the
# picture in the screen's corner), and back in a window the window has its size and place again.
# Screenshots of the title in full screen and in the window again go to OUTPUT_DIR.
# Usage: full_screen.sh GAME_DIR XCLOSE OUTPUT_DIR [WINDOW MANAGER COMMAND...]
set -euo pipefail
GAME_DIR=$1 XCLOSE=$2 OUT=$3
shift 3
mkdir -p "$OUT"
XVFB_DIR=$(cd "$(dirname "$0")" && pwd)
source "$XVFB_DIR/work_folder.sh"
copy_game "$GAME_DIR" fresh
# The window manager's command, quoted, for the inner script (none by default).
: > "$WORK/wm"
if [ $# -gt 0 ]; then printf '%q ' "$@" > "$WORK/wm"; fi
cat > "$WORK/inner.sh" <<INNER
set -euo pipefail
if [ -s "$WORK/wm" ]; then
  eval "\$(cat "$WORK/wm")" &
  # Up once it names its own window on the root window, as the desktops' window managers do.
  for _ in \$(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && break; sleep 0.1; done
fi
OUT="$OUT" WORK="$WORK"
source "$XVFB_DIR/player.sh"
"$WORK/Marlowe" & pid=\$!
w=\$(window_of \$pid)
logged "Start-up: scene manager started"
xdotool windowfocus "\$w"
wait_place "\$w" "\$(place "\$w" | cut -d' ' -f1) 800x600" "at the start"
start=\$(place "\$w")
echo "window: \$start"
# A click on the opening movie leads to the title. Whether screenshot FILE shows the title's buttons in the
# window's place. Usage: title FILE
read -r x y <<< "\$(echo "\$start" | tr ',' ' ' | cut -d' ' -f1,2)"
title() { (( \$(lit "\$1" 170x230+\$((x + 315))+\$((y + 295))) >= 500 )); }
xdotool mousemove --window "\$w" 40 40 click 1
shot_until "$WORK/now.png" 'title "$WORK/now.png"' || { echo "no title after the opening movie"; exit 1; }

alt_return
wait_place "\$w" "0,0 1280x1024" "in full screen"
echo "full screen: \$(place "\$w")"
# The picture reaches the screen's top-left part, which the window did not cover.
shot_until "$OUT/full_screen.png" '[ "\$(level "$OUT/full_screen.png" 100 100)" -gt 0 ]' ||
  { echo "the screen's top-left corner is black"; exit 1; }

alt_return
wait_place "\$w" "\$start" "back in a window"
shot_until "$OUT/window_again.png" 'title "$OUT/window_again.png"' ||
  { echo "no title in the window again"; exit 1; }
echo "window again: \$(place "\$w")"

close_game "$XCLOSE"
INNER
"$XVFB_DIR/with_xvfb.sh" 1280x1024 bash "$WORK/inner.sh"
