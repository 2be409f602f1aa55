#!/usr/bin/env bash
# Runs Marlowe in a real X window under Xvfb: the window appears at 800x600, "log.txt" and "save" are
# made, the temporary file of a save that a kill cut short is removed (and log.txt says so), a second
# start from the same game folder ends at once with status 0 and one line on stderr that names the folder
# and the running copy's process id (its log and save folder left alone), a start from another game folder
# runs beside it, and closing the window ends the process with status 0, after the set-up script ran and
# with "cfg.cfg" written; so does SIGTERM, and SIGHUP.
# Usage: marlowe_window.sh GAME_DIR XCLOSE [SCREENSHOT.png]
set -euo pipefail
GAME_DIR=$1 XCLOSE=$2 SHOT=${3:-}
source "$(dirname "$0")/work_folder.sh"
copy_game "$GAME_DIR" fresh
cat > "$WORK/inner.sh" <<INNER
set -euo pipefail
# Waits (a generous deadline, for a loaded machine) until start-up has finished in the game folder \$1 (the
# work folder when not given), as a player would before closing the window: the set-up script has run.
started() {
  local log=\${1:-$WORK}/log.txt
  for i in \$(seq 450); do grep -q "Start-up: system set-up script AS.InitSystem.as done" "\$log" 2>/dev/null && return 0; sleep 0.1; done
  echo "start-up did not finish in \${1:-$WORK}"; cat "\$log"; exit 1
}
mkdir "$WORK/save" && echo 'a save cut short' > "$WORK/save/q.sav.tmp"
"$WORK/Marlowe" & pid=\$!
started
[ ! -e "$WORK/save/q.sav.tmp" ] || { echo "the unfinished save is still there"; exit 1; }
grep -q 'Removed save.q.sav.tmp' "$WORK/log.txt" || { echo "log.txt does not name the unfinished save"; exit 1; }
size() { xwininfo -name Marlowe 2>/dev/null | grep -E 'Width: 800|Height: 600' | wc -l; }
for i in \$(seq 100); do [ "\$(size)" = 2 ] && break; sleep 0.1; done
[ "\$(size)" = 2 ] || { echo "window is not 800x600"; xwininfo -name Marlowe; exit 1; }
# A second start from the same game folder: refused at once, saying who runs the game there, and leaving
# what the running copy may be writing alone.
echo 'a save being written' > "$WORK/save/q.sav.tmp"
status=0; "$WORK/Marlowe" 2>"$WORK/second.txt" || status=\$?
echo "second start from the same folder: status \$status, said: \$(cat "$WORK/second.txt")"
[ \$status -eq 0 ] || exit 1
[ "\$(cat "$WORK/second.txt")" = "Marlowe already runs from the game folder \$(cd "$WORK" && pwd -P) (process \$pid): this start ends." ] ||
  { echo "the second start does not say so in one line"; exit 1; }
grep -q "Start-up: system set-up script" "$WORK/log.txt" || { echo "the second start emptied the log"; exit 1; }
[ -e "$WORK/save/q.sav.tmp" ] || { echo "the second start removed the running copy's save file"; exit 1; }
rm "$WORK/save/q.sav.tmp"
# A start from another game folder runs beside it.
mkdir "$WORK/other" && cp -r "$GAME_DIR"/. "$WORK/other"/
"$WORK/other/Marlowe" 2>/dev/null & other=\$!
started "$WORK/other"
[ "\$(xwininfo -root -tree | grep -c '"Marlowe"')" = 2 ] || { echo "the two games do not show two windows"; exit 1; }
kill -TERM \$other
status=0; wait \$other || status=\$?
echo "game of another folder status \$status"
[ \$status -eq 0 ] || exit 1
[ -d "$WORK/save" ] || { echo "no save folder"; exit 1; }
[ -f "$WORK/log.txt" ] || { echo "no log.txt"; exit 1; }
if [ -n "$SHOT" ]; then import -window root "$SHOT"; fi
"$XCLOSE" Marlowe
status=0; wait \$pid || status=\$?
echo "first instance status \$status"
[ -f "$WORK/cfg.cfg" ] || { echo "no cfg.cfg written at exit"; exit 1; }
grep -q 'Start-up: system set-up script AS.InitSystem.as done' "$WORK/log.txt" || { echo "set-up script not run"; cat "$WORK/log.txt"; exit 1; }
grep -q 'Start-up: configuration read' "$WORK/log.txt" || { echo "configuration not read"; exit 1; }
[ \$status -eq 0 ] || exit \$status
# A termination signal, and the hang-up of a terminal closed or a session left, close the game through
# the same shutdown path: "cfg.cfg" is written.
for signal in TERM HUP; do
  rm -f "$WORK/log.txt" "$WORK/cfg.cfg"
  "$WORK/Marlowe" & pid=\$!
  started
  kill -\$signal \$pid
  status=0; wait \$pid || status=\$?
  echo "instance ended by SIG\$signal: status \$status"
  [ \$status -eq 0 ] || exit \$status
  [ -f "$WORK/cfg.cfg" ] || { echo "no cfg.cfg written at SIG\$signal"; exit 1; }
done
INNER
"$(dirname "$0")/with_xvfb.sh" 1024x768 bash "$WORK/inner.sh"
