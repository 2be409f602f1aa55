#!/usr/bin/env bash
# Plays the demo in a real window under Xvfb to check that skip and automatic mode end with the game and
# that the quick load's fade darkens the whole screen. The demo is played to its end once (its lines are
# then read); then SKIP is turned on after the timed choice and runs to the title, where a new game must
# wait at its first line; the same with AUTO; last a quick save, two lines on and a quick load, whose fade
# is shot as fast as the screenshots go: some shot of it must be dim all over (the rain, the choices, the
# message window and its bar with the pictures), and in every shot whose picture is dark the message
# window and its bar must be dark too (never the window bright over a dark picture).
# Usage: modes_and_load_fade.sh GAME_DIR XCLOSE OUTPUT_DIR
set -euo pipefail
GAME_DIR=$1 XCLOSE=$2 OUT=$3
mkdir -p "$OUT"
rm -f "$OUT"/*.png
XVFB_DIR=$(cd "$(dirname "$0")" && pwd)
source "$XVFB_DIR/work_folder.sh"
copy_game "$GAME_DIR" fresh
cat > "$WORK/inner.sh" <<INNER
set -euo pipefail
OUT="$OUT" WORK="$WORK"
source "$XVFB_DIR/player.sh"
# From the first line of a new game to the timed choice, its first answer taken: each line clicked past once
# it shows; the cursor brought onto the first answer as the line before a choice is clicked past, and the
# answer clicked once it shows lit under the cursor (soon enough for the question's four seconds).
to_timed_choice() {
  next; next
  before; click 400 200; xdotool mousemove 400 174; shown \$ANSWER
  before; click 400 174; shown \$LINE
  before; click 400 200; xdotool mousemove 400 206; shown \$TIMED_ANSWER
  before; click 400 206; shown \$LINE
}
# The brightest channel of any pixel of a screenshot, or of its block WxH+X+Y, 0 to 255. Usage: brightest NAME [BLOCK]
brightest() {
  convert "$OUT/\$1.png" \${2:+-crop \$2 +repage} -separate -evaluate-sequence max -format '%[fx:int(255*maxima)]' info:
}
# Waits (a generous deadline, for a loaded machine) until the title's buttons are up as at the start.
buttons() { convert "$OUT/\$1.png" -crop 170x230+315+295 "$OUT/\$1_buttons.png"; }
wait_title() {
  xdotool mousemove 40 40
  for i in \$(seq 120); do
    import -window root "$OUT/\$1.png"; buttons \$1
    differ=\$({ compare -metric AE -fuzz 20% "$OUT/\$1_buttons.png" "$OUT/title_buttons.png" null: 2>&1 || true; } | awk '{print int(\$1)}')
    [ "\$differ" -lt 100 ] && return 0
    sleep 1
  done
  echo "\$1: the title did not come"; exit 1
}
# A new game from the title: its first line, once shown, must still stand three seconds on, longer than
# automatic mode waits at a line.
new_game_waits() {
  before; click 400 316; shown \$LINE
  sleep 3; import -window root "$OUT/\$1_new_game.png"
  same_message \$1_new_game first_line || { echo "\$1: the new game did not wait at its first line"; exit 1; }
}
start_game
click 40 40; shot title; buttons title
before; click 400 316; snap first_line \$LINE
to_timed_choice
# Eleven clicks on from the answer's line: past the ending, to the title.
for i in \$(seq 11); do next; done
wait_title end_of_first_game
# SKIP (the bar's fifth button) after the timed choice: the read lines are skipped to the title.
before; click 400 316; shown \$LINE
to_timed_choice
click 475 457; wait_title skip_title
new_game_waits skip
# AUTO (the fourth button): the lines advance by themselves to the title.
to_timed_choice
click 409 457; wait_title auto_title
new_game_waits auto
# Q.SAVE on the second line, Q.LOAD two lines on.
next; click 541 457
for _ in \$(seq 300); do [ -s "$WORK/save/q.sav" ] && break; sleep 0.1; done
[ -s "$WORK/save/q.sav" ] || { echo "Q.SAVE wrote no quick save"; exit 1; }
next; next; keep before_load
before; click 607 457
for i in \$(seq -w 1 12); do import -window root "$OUT/fade_\$i.png"; done
snap after_load \$LINE
# Each shot of the fade, with its brightest pixel over all, in the picture above the message window and in
# the window with its bar. Where the picture is dark the window must be dark too: never the window bright
# over a dark picture; and some shot must be dim all over.
dim="" dark=""
for f in \$(seq -w 1 12); do
  b=\$(brightest fade_\$f) p=\$(brightest fade_\$f 800x436+0+0) w=\$(brightest fade_\$f 760x154+20+446)
  echo "fade shot \$f: brightest \$b, picture \$p, window \$w"
  [ "\$b" -gt 16 ] && [ "\$b" -lt 200 ] && dim=\$f
  if [ "\$p" -lt 96 ]; then
    dark=\$f
    [ "\$w" -lt 128 ] || { echo "fade shot \$f: the window bright over a dark picture"; exit 1; }
  fi
done
[ -n "\$dim" ] || { echo "no shot of the fade is dim all over"; exit 1; }
[ -n "\$dark" ] || { echo "no shot of the fade has the picture dark"; exit 1; }
close_game "$XCLOSE"
INNER
"$(dirname "$0")/with_xvfb.sh" 800x600 bash "$WORK/inner.sh"
