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
# The message window's text, as a crop geometry: where a new line, or a screen over the chapter, shows; and
# the first answer of the demo's choice and of its question on a timer.
MESSAGE=680x100+60+484 ANSWER=310x40+245+153 TIMED_ANSWER=310x40+245+185
# How many pixels of the area AREA (a crop geometry) are bright in one of screenshots A and B and not in the
# other. Only bright pixels count (text, lit buttons), and they may differ in a few places: rain falling
# behind the message window lifts the soft edge of a glyph over the threshold now and then (a pixel or two a
# frame), while another line differs in a thousand or more. Usage: bright_differ A B AREA
bright_differ() {
  convert "$1" "$2" -crop "$3" +repage -colorspace gray -threshold 75% \
    -compose difference -composite -format '%[fx:round(mean*w*h)]' info:
}
# Whether screenshots A and B in $OUT show the same message text.
same_message() { (($(bright_differ "$OUT/$1.png" "$OUT/$2.png" $MESSAGE) < 50)); }
# How many pixels of the area AREA of screenshot FILE are bright, as `bright_differ` counts them.
# Usage: lit FILE AREA
lit() { convert "$1" -crop "$2" +repage -colorspace gray -threshold 75% -format '%[fx:round(mean*w*h)]' info:; }
# The screen as it is before an action, for `shown` to see what the action changes.
before() { import -window root "$WORK/before.png"; }
# The processor time the game (process $pid) has used, in clock ticks of 10 ms. Drawing a frame takes it
# about a millisecond, and it draws none without using some.
game_time() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# Waits until the area AREA (the message text by default) has changed from the screenshot `before` took and
# then stands still: the same bright pixels in screenshots between which the game used 40 ms of processor
# time, some thirty frames however slowly a loaded machine draws them, where a line shows a letter more
# every second frame. With TEST, a command, it must also hold of the screen (as `a_line`); its status 2 says
# the screen is there with nothing in the area to wait for (a picture in the rain). The screen then is
# in $WORK/now.png. Fails after a minute, a deadline a loaded machine meets, naming the area, the screenshots
# kept in $OUT.
# Usage: shown [AREA [TEST]]
shown() {
  local area=${1:-$MESSAGE} test=${2:-true} since="" end=$((SECONDS + 60))
  while ((SECONDS < end)); do
    import -window root "$WORK/now.png"
    local status=1
    (($(bright_differ "$WORK/before.png" "$WORK/now.png" "$area") >= 50)) && { status=0; $test || status=$?; }
    ((status == 2)) && return 0
    if ((status == 0)); then
      if [ -n "$since" ] && (($(bright_differ "$WORK/steady.png" "$WORK/now.png" "$area") < 8)); then
        (($(game_time) - since >= 4)) && return 0
      else
        cp "$WORK/now.png" "$WORK/steady.png"; since=$(game_time)
      fi
    else
      since=""
    fi
    sleep 0.1
  done
  cp "$WORK/before.png" "$OUT/not_shown_before.png"; cp "$WORK/now.png" "$OUT/not_shown_now.png"
  echo "nothing new stood still in $area: see not_shown_before.png and not_shown_now.png in $OUT"; exit 1
}
# The button bar of the message window.
BAR=590x20+180+448
# Whether the screen in $WORK/now.png shows a line: text in the message window; or (status 2) the window
# closed over a picture (an event picture, where the rain may fall); never the empty window between two
# lines, nor a screen gone dark between two scenes.
a_line() {
  (($(lit "$WORK/now.png" $MESSAGE) >= 50)) && return 0
  (($(lit "$WORK/now.png" $BAR) < 50)) &&
    [ "$(convert "$WORK/now.png" -crop $MESSAGE +repage -colorspace gray -format '%[fx:mean > 0.25]' info:)" = 1 ] &&
    return 2
  return 1
}
# What `shown` waits for as a line: the message text changed, a line there.
LINE="$MESSAGE a_line"
# A screenshot of what the last action (after `before`) brought, once it has shown and stands still (as
# `shown` waits), the cursor in a corner: for screens that never stand still as a whole (the rain falls in
# the chapters, the mother idles at home). Usage: snap NAME [AREA [TEST]]
snap() { xdotool mousemove 40 40; shown "${2:-}" "${3:-}"; keep "$1"; }
# The screen the last wait saw standing still, kept as screenshot NAME. Usage: keep NAME
keep() { cp "$WORK/now.png" "$OUT/$1.png"; }
# The next line: a click where no button is, and the line shown whole.
next() { before; click 400 200; shown $LINE; }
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
