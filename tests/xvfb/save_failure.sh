#!/usr/bin/env bash
# Plays the demo in a real window under Xvfb with a save folder that cannot be written to: Q.LOAD with
# no quick save, Q.SAVE and a slot of the save screen each say so on the screen (a screenshot of each
# notice), log.txt names each failed save, and no save file appears.
# Usage: save_failure.sh GAME_DIR XCLOSE OUTPUT_DIR
# The folder is made read-only with chmod; root, whom permissions do not stop, gets a read-only bind
# mount in a mount namespace of its own instead. Without either the test is skipped (status 77).
set -euo pipefail
GAME_DIR=$1 XCLOSE=$2 OUT=$3
mkdir -p "$OUT"
XVFB_DIR=$(cd "$(dirname "$0")" && pwd)
source "$XVFB_DIR/work_folder.sh"
copy_game "$GAME_DIR" fresh
mkdir "$WORK/save"
cat > "$WORK/inner.sh" <<INNER
set -euo pipefail
OUT="$OUT" WORK="$WORK"
source "$XVFB_DIR/player.sh"
# The label at the notice's place (x, y) of screenshot NAME, as bytes to compare. Usage: label NAME X Y
label() { convert "$OUT/\$1.png" -crop 160x24+\$2+\$3 +repage rgb:- | md5sum; }
# A click at (x, y), then screenshot NAME taken until the notice shows in its place, the 160 x 24 block at
# (nx, ny) (the rain falling behind never lets the screen stand still, and the notice stays for two
# seconds). Usage: notice X Y NAME NX NY
notice() {
  click "\$1" "\$2"; xdotool mousemove 40 40
  shot_until "$OUT/\$3.png" "red '$OUT/\$3.png' \$4 \$5 160 24" || { echo "no notice in \$3"; exit 1; }
}
# Waits until the notice at (x, y) is gone (it shows for two seconds of the game's time).
gone() {
  shot_until "$WORK/now.png" "! red '$WORK/now.png' \$1 \$2 160 24" || { echo "the notice at \$1, \$2 does not go"; exit 1; }
}
start_game
# Past the opening movie, NEW GAME, and on to Haru's line; then Q.LOAD, and Q.SAVE once Q.LOAD's notice,
# in the same place, is gone: the quick save's notice must be its own label, not the other one left over.
click 40 40; settle
before; click 400 316; shown \$LINE
next
notice 608 458 quick_load_failed 510 416
gone 510 416
notice 542 458 quick_save_failed 510 416
[ "\$(label quick_save_failed 510 416)" != "\$(label quick_load_failed 510 416)" ] ||
  { echo "the quick save showed the quick load's notice"; exit 1; }
gone 510 416
# SAVE's first slot, on the save screen; BACK closes it.
before; click 212 458; xdotool mousemove 40 40; shown
notice 110 185 save_failed 320 14
before; click 744 570; shown \$LINE
"$XCLOSE" Marlowe
status=0; wait \$pid || status=\$?
echo "game status \$status"
grep 'Failed to save' "$WORK/log.txt"
grep -q 'Failed to save save.q.sav' "$WORK/log.txt" || { echo "the failed quick save is not in log.txt"; exit 1; }
grep -q 'Failed to save save.save_00000.sav' "$WORK/log.txt" || { echo "the failed save is not in log.txt"; exit 1; }
[ -z "\$(ls -A "$WORK/save")" ] || { echo "a save file appeared"; ls "$WORK/save"; exit 1; }
exit \$status
INNER
XVFB=("$(dirname "$0")/with_xvfb.sh" 800x600 bash "$WORK/inner.sh")
if [ "$(id -u)" != 0 ]; then
  chmod a-w "$WORK/save"
  "${XVFB[@]}"
elif unshare -m true 2>/dev/null; then
  unshare -m bash -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' _ \
    "$WORK/save" "${XVFB[@]}"
else
  echo "cannot make a read-only folder here"
  exit 77
fi
