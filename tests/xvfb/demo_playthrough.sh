#!/usr/bin/env bash
# Plays the demo game in a real window under Xvfb with the mouse, the wheel and the keyboard (xdotool),
# taking a screenshot of every screen: the opening movie, the title, the gallery locked (closed with a
# right click), the first chapter in the rain, the save screen with a slot saved, the message log with a
# voice replayed, the picture view, the choices (idle, with AUTO lit on the bar, hovered, chosen), the
# question on a timer standing still under the cursor on the bar and then running out, its default
# route's lines read in order, the two friends leaving the window, the chapter's event picture, the
# second chapter with Haru under the umbrella, the Puppet mother idling at her door and the log on that
# narration line, the mother talking and after her line, its ending back at the title, the gallery with
# its pictures and back after one (with a right click), and the load (closed with a right click) and
# configuration screens opened from the title, the music turned off there.
# Then it closes the window at the title; the game must end with status 0.
# Usage: demo_playthrough.sh GAME_DIR XCLOSE OUTPUT_DIR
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
# How open the Puppet mother's mouth is in screenshot FILE: the red pixels of its inside in her face, some 50
# with it shut and 300 wide open. Usage: mouth FILE
mouth() {
  convert "\$1" -crop 200x160+300+40 +repage -fx 'r > 0.6 && g < 0.3 && b < 0.3' -format '%[fx:round(mean*w*h)]' info:
}
# Where a click's effect shows, as crop geometries: the save screen's first slot, AUTO on the button bar, the
# configuration screen's volume names.
SLOT=160x40+30+165 AUTO=60x20+380+447 VOLUMES=100x140+55+75
start_game
import -window root "$OUT/01_movie.png"
click 40 40
shot 02_title
click 400 448; shot 03_gallery_locked
xdotool click 3; settle
# The chapters never stand still (the rain falls, the mother idles): their screens are taken once what the
# click changed (the line, the screen over the chapter) stands still.
before; click 400 316; snap 04_chapter1 \$LINE
next; next; keep 05_two_friends
# The button bar's SAVE: the first slot saved, shown with its thumbnail; a right click closes the screen.
before; click 212 458; xdotool mousemove 40 40; shown
before; click 110 185; snap 05_save \$SLOT
before; xdotool click 3; shown
before; xdotool click 4; snap 06_log
# A voice replayed from the log; the wheel down at its newest line closes it.
click 44 141
before; xdotool click 5; shown
before; xdotool key space; snap 07_picture_view
before; click 400 200; shown
next; snap 08_choice \$ANSWER
# AUTO on the bar: lit for as long as automatic mode is on, here through the choice.
before; click 410 458; snap 08_choice_auto \$AUTO
# The first answer under the cursor, then chosen: shot as fast as the screenshots go through its flash,
# which must show it faint in some turn (the orange of its lit look gone from its left edge); that shot is
# kept.
before; xdotool mousemove 400 174; shown \$ANSWER; keep 08_choice_hovered
# Held a twentieth of a second, so that the shots start early in the flash.
xdotool mousedown 1; sleep 0.05; xdotool mouseup 1
for i in 1 2 3 4 5 6 7 8; do import -window root "$WORK/flash_\$i.png"; done
for i in 1 2 3 4 5 6 7 8; do
  [ "\$(convert "$WORK/flash_\$i.png" -crop 1x1+250+174 -format '%[fx:int(255*r)]' info:)" -lt 192 ] &&
    { cp "$WORK/flash_\$i.png" "$OUT/08_choice_chosen.png"; break; }
done
[ -f "$OUT/08_choice_chosen.png" ] || { echo "no shot of the chosen answer's flash shows it faint"; exit 1; }
# The question on a timer, left to run out. The cursor rests on the bar's Q.SAVE from before the question
# shows, far longer than its four seconds, and the question stands still; with the cursor off the bar the
# time runs out on the default answer, and that route's lines are read in order, a new line at each click,
# up to the two friends gone from the window.
shown \$LINE
before; click 400 200; xdotool mousemove 542 458; shown \$TIMED_ANSWER; shown \$LINE; keep 09_timed_choice_on_the_bar
# Longer than the question's four seconds, under the cursor on the bar.
sleep 5; import -window root "$OUT/09_timed_choice_still.png"
same_message 09_timed_choice_on_the_bar 09_timed_choice_still ||
  { echo "the question's time ran out under the cursor on the bar"; exit 1; }
before; xdotool mousemove 400 206; shown \$TIMED_ANSWER; keep 09_timed_choice
before; xdotool mousemove 40 40; shown \$LINE; keep 09_timed_out
line=09_timed_out
for l in 09_rain_eases 09_ren_umbrella 09_thanks 10_friends_leave; do
  next; keep \$l
  ! same_message \$l \$line || { echo "\$l: no new line"; exit 1; }
  line=\$l
done
next; keep 11_event_picture
next; keep 12_chapter2
# At home: the mother waits in her door, idling through the narration; the log on that line has no voice
# button beside it.
next; next; keep 12_mother_waits
[ "\$(mouth "$OUT/12_mother_waits.png")" -lt 100 ] || { echo "her mouth is open over the narration"; exit 1; }
before; xdotool click 4; shown; keep 12_log_narration
before; xdotool click 5; shown
# Her line: she talks while her voice plays (3.1 s), her mouth opening and shutting in a round of 0.8 s,
# open a third of it. Shot back to back through her voice from the moment her line shows, never at a fixed
# step that could meet the round in its shut part every time, some shot must show her mouth open, and that
# one is kept; her voice over, she idles with her mouth shut while the line stands: shut in every shot over
# more than three of her rounds.
before; click 400 200
shot_until "$WORK/now.png" '((\$(bright_differ "$WORK/before.png" "$WORK/now.png" \$MESSAGE) >= 50)) && a_line' ||
  { echo "her line does not show"; exit 1; }
shots=0 end=\$((\$(date +%s%N) + 2800000000))
while ((\$(date +%s%N) < end || shots < 4)); do
  shots=\$((shots + 1)); import -window root "$WORK/talk_\$shots.png"
done
seen=""
for i in \$(seq \$shots); do
  m=\$(mouth "$WORK/talk_\$i.png"); seen="\$seen \$m"
  [ \$m -gt 150 ] && { cp "$WORK/talk_\$i.png" "$OUT/13_mother_talks.png"; break; }
done
[ -f "$OUT/13_mother_talks.png" ] ||
  { echo "no shot of the mother's line shows her mouth open (red pixels:\$seen)"; exit 1; }
shut_since=\$(date +%s%N)
shot_until "$OUT/13_mother_after_her_line.png" \
  '[ "\$(mouth "$OUT/13_mother_after_her_line.png")" -lt 100 ] || shut_since=\$(date +%s%N)
   ((\$(date +%s%N) - shut_since > 2500000000))' || { echo "her mouth does not stay shut after her voice"; exit 1; }
next; next; next; shot 14_ending
next; shot 15_title_again
click 400 448; shot 16_gallery
click 280 280; shot 17_gallery_picture
xdotool click 3; shot 18_gallery_again
click 680 556; shot 18_title_at_the_end
click 400 360; shot 19_load_from_title
xdotool click 3; settle
# The music turned off: a click left of its gauge's first cell leaves no cell lit.
before; click 400 404; shown \$VOLUMES; click 190 127; shot 20_config_from_title
click 744 570; settle
close_game "$XCLOSE"
INNER
"$(dirname "$0")/with_xvfb.sh" 800x600 bash "$WORK/inner.sh"
