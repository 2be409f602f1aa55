#!/usr/bin/env bash
# The display going away under Marlowe (the X server ends, as at log-out), during a line of the first
# chapter: the game closes as for a close request, with status 0, "cfg.cfg" written with the line read,
# one line in log.txt saying why, and no word of Xlib's own on a broken connection.
# Usage: display_lost.sh GAME_DIR
set -euo pipefail
GAME_DIR=$1
XVFB_DIR=$(cd "$(dirname "$0")" && pwd)
source "$XVFB_DIR/work_folder.sh"
copy_game "$GAME_DIR" fresh
cat > "$WORK/inner.sh" <<INNER
set -euo pipefail
OUT="$WORK" WORK="$WORK"
source "$XVFB_DIR/player.sh"
start_game 2>"$WORK/stderr.txt"
# Past the opening movie, NEW GAME, and the first line clicked past.
click 40 40; settle
click 400 316; sleep 1.5
next
kill \$XVFB_PID
status=0; wait \$pid || status=\$?
echo "game status \$status"
cat "$WORK/stderr.txt"
[ \$status -eq 0 ] || exit 1
# cfg.cfg is stored with its bytes complemented; its read marks name the chapter.
perl -0777 -ne 'print ~\$_' "$WORK/cfg.cfg" | grep -aqF 'scenario\\ch1.bin' ||
  { echo "cfg.cfg does not hold the line read"; exit 1; }
[ "\$(grep -c "The display went away" "$WORK/log.txt")" = 1 ] || { echo "log.txt does not say why, once"; cat "$WORK/log.txt"; exit 1; }
! grep -q "X connection" "$WORK/stderr.txt" || { echo "Xlib ended the game"; exit 1; }
INNER
"$XVFB_DIR/with_xvfb.sh" 800x600 bash "$WORK/inner.sh"
