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
source "$(dirname "$0")/work_folder.sh"
copy_game "$GAME_DIR" fresh
mkdir "$WORK/save"
cat > "$WORK/inner.sh" <<INNER
set -euo pipefail
click() { xdotool mousemove "\$1" "\$2"; sleep 0.2; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; }
# A click at (x, y), and a screenshot NAME of the notice it brings up at (nx, ny), shown for two seconds:
# the label must be red, its red over its green by a clear margin. Usage: notice X Y NAME NX NY
notice() {
  click "\$1" "\$2"; sleep 0.4
  import -window root "$OUT/\$3.png"
  local red
  red=\$(convert "$OUT/\$3.png" -crop 160x24+\$4+\$5 +repage -format '%[fx:mean.r - mean.g > 0.2]' info:)
  [ "\$red" = 1 ] || { echo "no notice in \$3"; exit 1; }
  sleep 2.5
}
"$WORK/Marlowe" & pid=\$!
for i in \$(seq 300); do xwininfo -name Marlowe >/dev/null 2>&1 && break; sleep 0.1; done
xdotool windowfocus "\$(xdotool search --name Marlowe | head -1)"
sleep 1.5
# Past the opening movie, NEW GAME, and on to Haru's line; then Q.LOAD, Q.SAVE, and SAVE's first slot.
click 40 40; sleep 2
click 400 316; sleep 2
click 400 200; sleep 1.5
notice 608 458 quick_load_failed 510 416
notice 542 458 quick_save_failed 510 416
click 212 458; sleep 1
notice 110 185 save_failed 320 14
click 744 570; sleep 1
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
