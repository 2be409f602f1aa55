# Sourced by the inner scripts of the window tests: a program's window found by its process id; and for
# those that play the demo as a player would, the game started from the work folder ($WORK) in its window, a
# hand on the mouse, screenshots into $OUT, and the window's place and a screenshot's pixels looked at.

# A click is held for a tenth of a second, as a hand would, so that a frame sees it.
click() { xdotool mousemove "$1" "$2"; sleep 0.2; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; }
# Waits until the screen has stopped changing (the cursor rests in a corner with no button), at most
# 10 s; an animated screen (the Puppet mother idles, the rain falls) just ends the wait.
settle() {
  xdotool mousemove 40 40
  local last="" now
  for i in $(seq 40); do
    sleep 0.25
    now=$(import -window root rgb:- | md5sum)
    [ "$now" = "$last" ] && return 0
    last=$now
  done
}
shot() { settle; import -window root "$OUT/$1.png"; }
# A screenshot of a screen that never stands still, where settling would only wait out its 10 s (the rain
# falls in the chapters, the mother idles at home): the cursor in the corner, and a second for what the
# last click started.
snap() { xdotool mousemove 40 40; sleep 1; import -window root "$OUT/$1.png"; }
# Whether screenshots A and B in $OUT show the same message text. Only the text's bright pixels are
# compared, and they may differ in a few places: rain falling behind the message window lifts the soft
# edge of a glyph over the threshold now and then (a pixel or two a frame), while another line differs
# in a thousand or more.
same_message() {
  local differing
  differing=$(convert "$OUT/$1.png" "$OUT/$2.png" -crop 680x100+60+484 +repage -colorspace gray -threshold 75% \
    -compose difference -composite -format '%[fx:round(mean*w*h)]' info:)
  ((differing < 50))
}
# The next line: a click where no button is, and time for the line to be revealed whole.
next() { click 400 200; sleep 1.5; }
# The X window of process $1 once it shows on the screen, its id printed: looked for until a deadline a loaded
# machine meets; fails, printing nothing, when the process ends first or no window shows.
window_of() {
  local w
  for _ in $(seq 600); do
    for w in $(xdotool search --pid "$1" 2>/dev/null); do
      xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && { echo "$w"; return 0; }
    done
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Waits (a deadline a loaded machine meets) until log.txt of the game in the work folder says LINE.
# Usage: logged LINE
logged() {
  for _ in $(seq 600); do grep -q "$1" "$WORK/log.txt" 2>/dev/null && return 0; sleep 0.1; done
  echo "log.txt never said: $1"; cat "$WORK/log.txt"; exit 1
}
# The game started, its window up and focused, its start-up done and its first picture (the opening movie, or
# the title) in the window; its process id in $pid, its window in $w.
start_game() {
  "$WORK/Marlowe" & pid=$!
  w=$(window_of $pid) || { echo "the game showed no window"; exit 1; }
  xdotool windowfocus "$w"
  logged "Start-up: scene manager started"
  for _ in $(seq 300); do
    [ "$(convert x:"$w" -crop 1x1+400+300 -format '%[fx:int(255*(r+g+b))]' info: 2>/dev/null)" -gt 0 ] 2>/dev/null &&
      return 0
    sleep 0.2
  done
  echo "the game's window stays black"; exit 1
}
# Alt held as a hand would hold it while Return is pressed.
alt_return() { xdotool keydown alt; sleep 0.1; xdotool key Return; sleep 0.1; xdotool keyup alt; }
# Starts openbox with its stock settings, its log and session files in the work folder, and waits until its
# own window (named after it) is on the screen; its process id in $wm.
start_openbox() {
  XDG_CONFIG_HOME="$WORK" XDG_CACHE_HOME="$WORK" openbox >/dev/null 2>&1 & wm=$!
  for _ in $(seq 300); do xwininfo -root -tree | grep -q '"Openbox"' && return 0; sleep 0.1; done
  echo "openbox did not start"; exit 1
}
# The window's place and size as "X,Y WxH".
place() { xdotool getwindowgeometry "$1" | awk '/Position/ {p = $2} /Geometry/ {g = $2} END {print p " " g}'; }
# Waits (a generous deadline, for a loaded machine) until window $1 is at the place $2; else says so, naming
# the moment $3, and fails.
wait_place() {
  for i in $(seq 100); do [ "$(place "$1")" = "$2" ] && return 0; sleep 0.1; done
  echo "$3: window at $(place "$1"), expected $2"; exit 1
}
# The grey level (0 to 765) of a screenshot's pixel. Usage: level FILE X Y
level() { convert "$1" -crop "1x1+$2+$3" -format '%[fx:int(255*(r+g+b))]' info:; }
# Whether the area W x H at (X, Y) of screenshot FILE is red, its red over its green by a clear margin (as
# a notice is). Usage: red FILE X Y W H
red() { [ "$(convert "$1" -crop "$4x$5+$2+$3" +repage -format '%[fx:mean.r - mean.g > 0.2]' info:)" = 1 ]; }
# Takes screenshot FILE again and again, a fifth of a second apart, until CONDITION (shell code that looks
# at FILE) holds, 100 shots at most: what a click or a key started is seen once it shows, however long a
# loaded machine takes to draw it, and a screen that never stands still (the rain) is no obstacle.
# Usage: shot_until FILE CONDITION
shot_until() {
  for _ in $(seq 100); do
    import -window root "$1"
    eval "$2" && return 0
    sleep 0.2
  done
  return 1
}
# Closes the game's window as a player would (with the xclose tool XCLOSE) and ends the inner script with
# the game's status, which must be 0. Usage: close_game XCLOSE
close_game() {
  "$1" Marlowe
  local status=0
  wait "$pid" || status=$?
  echo "game status $status"
  exit $status
}
