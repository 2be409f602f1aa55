#!/usr/bin/env bash
# The display or the game's window taken away from Marlowe, each ended with a line that names it and no
# word of Xlib's own:
# - the X server ending during a line of the first chapter (log-out): the game closes as for a close
#   request, with status 0, "cfg.cfg" written with the line read, and the line once in log.txt;
# - the X server ending after the game has connected to it and before its window exists (the game held
#   stopped there while the server ends): status 1, the line on stderr and in log.txt, "cfg.cfg" as it was;
#   and a termination signal that came meanwhile: the status is the signal's;
# - the X server killed as the game starts, before it connects: taken for gone at once, one line;
# - the window destroyed by another program (xdotool windowclose), with no window manager and under openbox,
#   in the window and in full screen both ways (Alt+Return, the window manager's): a close request, status 0,
#   "cfg.cfg" written, the line once in log.txt.
# Usage: display_lost.sh GAME_DIR XCLOSE
set -euo pipefail
GAME_DIR=$1 XCLOSE=$2
XVFB_DIR=$(cd "$(dirname "$0")" && pwd)
source "$XVFB_DIR/work_folder.sh"
copy_game "$GAME_DIR" fresh
failed=0

# The game's status once it has ended, within 30 seconds (else it is killed: status 137). Usage: end_of PID
cat > "$WORK/end_of.sh" <<'END_OF'
end_of() {
  for _ in $(seq 300); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && { echo "still running 30 s later"; kill -9 "$1"; }
  local status=0
  wait "$1" || status=$?
  echo "game status $status"
  return $status
}
END_OF

echo "== the display going away during a line"
cat > "$WORK/inner.sh" <<'INNER'
set -euo pipefail
XVFB_DIR=$1 WORK=$2 OUT=$2
source "$XVFB_DIR/player.sh"
source "$WORK/end_of.sh"
start_game 2>"$WORK/stderr.txt"
# Past the opening movie, NEW GAME, and the first line clicked past.
click 40 40; settle
before; click 400 316; shown $LINE
next
kill $XVFB_PID
status=0; end_of $pid || status=$?
cat "$WORK/stderr.txt"
[ $status -eq 0 ] || exit 1
# cfg.cfg is stored with its bytes complemented; its read marks name the chapter.
perl -0777 -ne 'print ~$_' "$WORK/cfg.cfg" | grep -aqF 'scenario\ch1.bin' ||
  { echo "cfg.cfg does not hold the line read"; exit 1; }
[ "$(grep -c "went away: the game closes" "$WORK/log.txt")" = 1 ] || { echo "log.txt does not say why, once"; cat "$WORK/log.txt"; exit 1; }
! grep -q "X connection\|XIO" "$WORK/stderr.txt" || { echo "Xlib ended the game"; exit 1; }
INNER
"$XVFB_DIR/with_xvfb.sh" 800x600 bash "$WORK/inner.sh" "$XVFB_DIR" "$WORK" || failed=1

echo "== the display going away before the window exists"
# The server is held stopped while the game connects (its connection waits for the server's answer), then
# the game is held stopped while the server answers and ends: let go on, the game has a display that is
# gone, before it has any window. Should the server have ended before it answered (a loaded machine), the
# game finds no display to open, its other way to end ("Cannot open the display"): tried again then. A
# SIGTERM sent while the game is held ends it as SIGTERM (status 143) instead, after the same line.
cat > "$WORK/inner.sh" <<'INNER'
set -euo pipefail
WORK=$1 SIGNAL=$2
source "$WORK/end_of.sh"
rm -f "$WORK/log.txt"
kill -STOP $XVFB_PID
"$WORK/Marlowe" 2>"$WORK/stderr.txt" & pid=$!
for _ in $(seq 100); do
  [ -n "$(find /proc/$pid/fd -lname 'socket:*' -print -quit 2>/dev/null)" ] && break
  sleep 0.1
done
kill -STOP $pid
kill -CONT $XVFB_PID
# Two round trips of another client: the server has gone past the game's connection.
xwininfo -root >/dev/null && xwininfo -root >/dev/null
kill $XVFB_PID
# Gone once it is no process or an unreaped one (with_xvfb.sh reaps it when this script ends).
for _ in $(seq 100); do
  case $(awk '/^State:/ {print $2}' /proc/$XVFB_PID/status 2>/dev/null) in ''|Z) break ;; esac
  sleep 0.05
done
expected=1
if [ $SIGNAL != none ]; then kill -$SIGNAL $pid; expected=$((128 + $(kill -l $SIGNAL))); fi
kill -CONT $pid
status=0; end_of $pid || status=$?
cat "$WORK/stderr.txt"
if grep -q "Cannot open the display" "$WORK/log.txt"; then exit 2; fi
[ $status -eq $expected ] || { echo "not the status of a start that failed (SIGTERM sent: $SIGNAL)"; exit 1; }
grep -q "went away before the game's window opened" "$WORK/stderr.txt" || { echo "stderr does not say why"; exit 1; }
[ "$(grep -c "went away before the game's window opened" "$WORK/log.txt")" = 1 ] ||
  { echo "log.txt does not say why, once"; cat "$WORK/log.txt"; exit 1; }
! grep -q "X connection\|XIO" "$WORK/stderr.txt" || { echo "Xlib ended the game"; exit 1; }
INNER
printf 'the settings of an earlier game' > "$WORK/cfg.cfg"
for signal in none TERM; do
  for attempt in 1 2 3; do
    status=0
    "$XVFB_DIR/with_xvfb.sh" 800x600 bash "$WORK/inner.sh" "$WORK" $signal || status=$?
    [ $status = 2 ] || break
  done
  [ $status = 0 ] || { echo "the game did not end as it should (status $status)"; failed=1; }
done
[ "$(cat "$WORK/cfg.cfg")" = 'the settings of an earlier game' ] || { echo "cfg.cfg was changed"; failed=1; }

echo "== the display gone as the game starts"
# The X server killed as the game starts, before the game connects (SIGKILL leaves its socket file behind):
# the display is taken for gone at once, not tried again and again as one that turns a connection away for
# a moment; the start-up box's line is the one line on stderr, log.txt names the display, status 1.
cat > "$WORK/inner.sh" <<'INNER'
set -euo pipefail
WORK=$1
source "$WORK/end_of.sh"
rm -f "$WORK/log.txt"
kill -KILL $XVFB_PID
for _ in $(seq 100); do
  case $(awk '/^State:/ {print $2}' /proc/$XVFB_PID/status 2>/dev/null) in ''|Z) break ;; esac
  sleep 0.05
done
"$WORK/Marlowe" 2>"$WORK/stderr.txt" & pid=$!
status=0; end_of $pid || status=$?
cat "$WORK/stderr.txt"
[ $status -eq 1 ] || { echo "not the status of a start that failed"; exit 1; }
[ "$(wc -l < "$WORK/stderr.txt")" = 1 ] || { echo "not one line on stderr"; exit 1; }
grep -q "Cannot open the display (DISPLAY=$DISPLAY, WAYLAND_DISPLAY=): no X server listens on it" "$WORK/log.txt" ||
  { echo "log.txt does not name the display gone"; cat "$WORK/log.txt"; exit 1; }
INNER
"$XVFB_DIR/with_xvfb.sh" 800x600 bash "$WORK/inner.sh" "$WORK" || failed=1

# The window destroyed by another program (xdotool windowclose), with no window manager and under openbox,
# in each way the window shows: in the window, in full screen by Alt+Return, and in the window manager's
# full screen; with the game running, and held while its window last changed and went. The X server is
# 1280x1024: full screen covers it.
cat > "$WORK/inner.sh" <<'INNER'
set -euo pipefail
XVFB_DIR=$1 WORK=$2 XCLOSE=$3 WINDOW_MANAGER=$4
source "$XVFB_DIR/player.sh"
source "$WORK/end_of.sh"
failed=0
ways="window alt-return"
if [ "$WINDOW_MANAGER" = openbox ]; then
  start_openbox
  trap 'kill $wm 2>/dev/null || true' EXIT
  ways="$ways window-manager"
fi
# The window of the game in $pid goes the way $1 shows it, then is destroyed. Held: the game is stopped from
# before the window's last change until after its end, so that it meets the events of a window that is gone
# all at once.
destroy() {
  local held=$2
  case $1 in
    alt-return) alt_return; wait_place "$w" "0,0 1280x1024" "in full screen by Alt+Return" ;;
  esac
  [ $held = no ] || kill -STOP $pid
  case $1 in
    window-manager)
      "$XCLOSE" --full-screen Marlowe
      for _ in $(seq 300); do xprop -id "$w" _NET_WM_STATE | grep -q FULLSCREEN && break; sleep 0.1; done ;;
    *) [ $held = no ] || xdotool windowmove "$w" 100 100 ;;
  esac
  xdotool windowclose "$w"
  [ $held = no ] || kill -CONT $pid
}
for way in $ways; do
  for held in no yes; do
    echo "-- $way, window manager: $WINDOW_MANAGER, the game held: $held"
    rm -f "$WORK/cfg.cfg" "$WORK/log.txt"
    start_game 2>"$WORK/stderr.txt"
    destroy $way $held
    status=0; end_of $pid || status=$?
    cat "$WORK/stderr.txt"
    [ $status -eq 0 ] || { failed=1; continue; }
    [ -f "$WORK/cfg.cfg" ] || { echo "no cfg.cfg written"; failed=1; }
    [ "$(grep -c "destroyed by another program" "$WORK/log.txt")" = 1 ] ||
      { echo "log.txt does not say why, once"; cat "$WORK/log.txt"; failed=1; }
    ! grep -q "X Error\|BadWindow\|BadDrawable" "$WORK/stderr.txt" || { echo "Xlib reported an error"; failed=1; }
  done
done
exit $failed
INNER
for window_manager in none openbox; do
  echo "== the window destroyed by another program, window manager: $window_manager"
  if [ $window_manager = openbox ] && ! command -v openbox >/dev/null; then
    echo "openbox is not installed: left out"
    continue
  fi
  "$XVFB_DIR/with_xvfb.sh" 1280x1024 bash "$WORK/inner.sh" "$XVFB_DIR" "$WORK" "$XCLOSE" $window_manager || failed=1
done
exit $failed
