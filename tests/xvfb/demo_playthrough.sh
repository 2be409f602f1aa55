#!/usr/bin/env bash
# Plays the demo game in a real window under Xvfb with the mouse, the wheel and the keyboard (xdotool),
# taking a screenshot of every screen: the opening movie, the title, the gallery locked (closed with a
# right click), the first chapter, the save screen with a slot saved, the message log with a voice
# replayed, the picture view, the choices (idle, with AUTO lit on the bar, hovered, chosen), the question
# on a timer standing still under the cursor on the bar and then running out, its default route's lines
# read in order, the Puppet mother idling and the log on that narration line, the chapter's event
# picture, the second chapter with the mother talking and after her line, its ending back at the title,
# the gallery with its pictures and back after one (with a right click), and the load (closed with a
# right click) and configuration screens opened from the title, the music turned off there.
# Then it closes the window at the title; the game must end with status 0.
# Usage: demo_playthrough.sh GAME_DIR XCLOSE OUTPUT_DIR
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
start_game
import -window root "$OUT/01_movie.png"
click 40 40
shot 02_title
click 400 448; shot 03_gallery_locked
xdotool click 3; settle
click 400 316; sleep 1.5; shot 04_chapter1
next; next; shot 05_two_friends
# The button bar's SAVE: the first slot saved, shown with its thumbnail; a right click closes the screen.
click 212 458; settle
click 110 185; shot 05_save
xdotool click 3; settle
xdotool click 4; shot 06_log
click 44 141; sleep 0.5
xdotool click 5; settle
xdotool key space; shot 07_picture_view
click 400 200; settle
next; sleep 1; import -window root "$OUT/08_choice.png"
# AUTO on the bar: lit for as long as automatic mode is on, here through the choice.
click 410 458; xdotool mousemove 40 40; sleep 0.5; import -window root "$OUT/08_choice_auto.png"
# The first answer under the cursor, then chosen: taken early in its flash, in its first faint turn.
xdotool mousemove 400 174; sleep 0.5; import -window root "$OUT/08_choice_hovered.png"
xdotool mousedown 1; sleep 0.05; xdotool mouseup 1; sleep 0.03; import -window root "$OUT/08_choice_chosen.png"
# The question on a timer, left to run out. The cursor rests on the bar's Q.SAVE from before the question
# shows, far longer than its four seconds, and the question stands still; with the cursor off the bar the
# time runs out on the default answer, and that route's lines are read in order, a new line at each click.
sleep 2; click 400 200; xdotool mousemove 542 458; sleep 2
import -window root "$OUT/09_timed_choice_on_the_bar.png"
sleep 5; import -window root "$OUT/09_timed_choice_still.png"
same_message 09_timed_choice_on_the_bar 09_timed_choice_still ||
  { echo "the question's time ran out under the cursor on the bar"; exit 1; }
xdotool mousemove 400 206; sleep 0.5; import -window root "$OUT/09_timed_choice.png"
xdotool mousemove 40 40; sleep 5; import -window root "$OUT/09_timed_out.png"
line=09_timed_out
for l in 09_rain_eases 09_ren_umbrella 09_thanks 10_mother_first; do
  next; sleep 1; import -window root "$OUT/\$l.png"
  ! same_message \$l \$line || { echo "\$l: no new line"; exit 1; }
  line=\$l
done
# The log on her narration line (the mother idles behind it, so no settling): no voice button there.
xdotool click 4; sleep 1; import -window root "$OUT/10_log_narration.png"
xdotool click 5; sleep 1
next; shot 11_event_picture
next; sleep 1; shot 12_chapter2
next; next; sleep 0.5; import -window root "$OUT/13_mother_talks.png"
# Her voice (3.1 s) over, she idles with her mouth shut while the line stands.
sleep 5; import -window root "$OUT/13_mother_after_her_line.png"
next; next; next; shot 14_ending
next; sleep 2; shot 15_title_again
click 400 448; shot 16_gallery
click 280 280; shot 17_gallery_picture
xdotool click 3; shot 18_gallery_again
click 680 556; shot 18_title_at_the_end
click 400 360; shot 19_load_from_title
xdotool click 3; settle
# The music turned off: a click left of its gauge's first cell leaves no cell lit.
click 400 404; sleep 0.5; click 190 127; shot 20_config_from_title
click 744 570; settle
"$XCLOSE" Marlowe
status=0; wait \$pid || status=\$?
echo "game status \$status"
exit \$status
INNER
"$(dirname "$0")/with_xvfb.sh" 800x600 bash "$WORK/inner.sh"
