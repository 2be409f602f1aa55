#!/usr/bin/env bash
# The start-up error box in a real window under Xvfb: with data.arc missing (the box over the game's
# window) and with a file where the save folder goes (the box alone), its OK button, Return, Escape, a
# close request, SIGTERM, SIGINT and SIGHUP each end the game within five seconds (the time is shown)
# with a non-zero status, a signal's being 128 + its number whichever way the box was opened and also when
# it came between the game's window and the box (the game stopped there by a test hook), log.txt
# holds this start's reason only, and the title エラー is in WM_NAME as COMPOUND_TEXT and in
# _NET_WM_NAME as UTF8_STRING. With no Japanese font (a fontconfig
# that finds only the DejaVu faces) the box alone shows its text at its size and its button labelled, and
# stderr and log.txt say once that a Japanese font is needed.
# Usage: start_up_error_box.sh GAME_DIR XCLOSE
set -euo pipefail
GAME_DIR=$1 XCLOSE=$2
source "$(dirname "$0")/work_folder.sh"
cat > "$WORK/fonts.conf" <<CONF
<?xml version="1.0"?>
<fontconfig>
<dir>/usr/share/fonts/truetype/dejavu</dir>
<cachedir>$WORK/font-cache</cachedir>
</fontconfig>
CONF
cat > "$WORK/inner.sh" <<'INNER'
set -euo pipefail
GAME_DIR=$1 XCLOSE=$2 RUN=$3 FONTS=$4
failed=0
# Starts the game in RUN (its output in RUN/out.txt), with SIGINT as a shell started it would have it
# (an asynchronous command of a script ignores it), and waits (a minute at most, for a loaded machine) for
# its box: sets pid and box. Usage: start_game [ENV=VALUE...]
start_game() {
  env --default-signal=INT "$@" "$RUN/Marlowe" > "$RUN/out.txt" 2>&1 & pid=$!
  box=
  for _ in $(seq 600); do
    box=$(xwininfo -name 'エラー' 2>/dev/null | awk '/Window id/ {print $4}') && [ -n "$box" ] && break
    sleep 0.1
  done
}
# Whether the game has ended within five seconds; kills it if not. Sets status. Usage: ended WHAT
ended() {
  local from=$(date +%s%N)
  for _ in $(seq 500); do kill -0 $pid 2>/dev/null || break; sleep 0.01; done
  if kill -0 $pid 2>/dev/null; then
    echo "$1: still running 5 s later"; kill -9 $pid 2>/dev/null || true; wait $pid || true; failed=1
    return 1
  fi
  status=0; wait $pid || status=$?
  echo "$1: status $status after $((($(date +%s%N) - from) / 1000000)) ms"
}
for spoil in no_data_archive save_is_a_file; do
  for way in ok return escape close sigterm sigint sighup; do
    rm -rf "$RUN" && mkdir "$RUN" && cp -r "$GAME_DIR"/. "$RUN"/
    case $spoil in
      no_data_archive) rm -f "$RUN/data.arc"; reason='「data.arc」が見つかりません' ;;
      save_is_a_file) rm -rf "$RUN/save"; echo 'not a folder' > "$RUN/save"; reason='セーブフォルダの生成に失敗しました' ;;
    esac
    echo 'a line of the last run' > "$RUN/log.txt"
    start_game
    if [ -z "$box" ]; then
      echo "$spoil/$way: no box"; kill -9 $pid 2>/dev/null || true; wait $pid || true; failed=1; continue
    fi
    sleep 0.3
    names=$(LC_ALL=C.UTF-8 xprop -id "$box" WM_NAME _NET_WM_NAME)
    [ "$names" = $'WM_NAME(COMPOUND_TEXT) = "エラー"\n_NET_WM_NAME(UTF8_STRING) = "エラー"' ] ||
      { echo "$spoil/$way: the title is not in the forms X defines: $names"; failed=1; }
    case $way in
      ok)
        read -r x y w h < <(xwininfo -id "$box" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                                      /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
        # The button sits at the bottom right: 88 x 28, 20 pixels in from the right, in a band 48 high.
        xdotool mousemove $((x + w - 20 - 44)) $((y + h - 24)) click 1 ;;
      return) xdotool windowfocus --sync "$box" key Return ;;
      escape) xdotool windowfocus --sync "$box" key Escape ;;
      close) "$XCLOSE" 'エラー' ;;
      sig*) kill -${way#sig} $pid ;;
    esac
    ended "$spoil/$way" || continue
    [ $status != 0 ] || { echo "$spoil/$way: ended with status 0"; failed=1; }
    # The box, over the game's window or alone, ends the game as the signal did: 128 + its number.
    case $way in
      sig*)
        [ $status = $((128 + $(kill -l ${way#sig}))) ] || { echo "$spoil/$way: not the signal's status"; failed=1; } ;;
    esac
    grep -q "$reason" "$RUN/log.txt" || { echo "$spoil/$way: log.txt lacks the reason"; failed=1; }
    ! grep -q 'the last run' "$RUN/log.txt" || { echo "$spoil/$way: log.txt is the last run's"; failed=1; }
  done
done
# A signal in the moment between the game's window and its box (data.arc missing): the game stops itself as
# its window shows (MARLOWE_TEST_STOP_AT_WINDOW), is signalled there and let go; it ends as the signal. So
# also with no display to show the box on (SDL's dummy driver: the box is its line on stderr).
for driver in x11 dummy; do
  for signal in HUP TERM INT; do
    rm -rf "$RUN" && mkdir "$RUN" && cp -r "$GAME_DIR"/. "$RUN"/ && rm -f "$RUN/data.arc"
    env --default-signal=INT MARLOWE_TEST_STOP_AT_WINDOW=1 SDL_VIDEODRIVER=$driver "$RUN/Marlowe" > "$RUN/out.txt" 2>&1 &
    pid=$!
    for _ in $(seq 600); do [ "$(awk '{print $3}' /proc/$pid/stat 2>/dev/null)" = T ] && break; sleep 0.1; done
    if [ "$(awk '{print $3}' /proc/$pid/stat 2>/dev/null)" != T ] ||
       { [ $driver = x11 ] && [ -z "$(xdotool search --pid $pid 2>/dev/null)" ]; }; then
      echo "$driver/SIG$signal at the window: the game did not stop at its window"; kill -9 $pid; wait $pid || true
      failed=1
      continue
    fi
    kill -$signal $pid
    kill -CONT $pid
    ended "$driver/SIG$signal at the window" || continue
    [ $status = $((128 + $(kill -l $signal))) ] || { echo "$driver/SIG$signal at the window: not the signal's status"; failed=1; }
    grep -q '「data.arc」が見つかりません' "$RUN/log.txt" || { echo "$driver/SIG$signal at the window: log.txt lacks the reason"; failed=1; }
  done
done
# No Japanese font: the box alone, its screenshot, and Return.
rm -rf "$RUN" && mkdir "$RUN" && cp -r "$GAME_DIR"/. "$RUN"/ && rm -rf "$RUN/save" && echo 'not a folder' > "$RUN/save"
start_game FONTCONFIG_FILE="$FONTS"
if [ -z "$box" ]; then
  echo "no Japanese font: no box"; kill -9 $pid 2>/dev/null || true; wait $pid || true; exit 1
fi
sleep 0.3
import -window "$box" -depth 8 "$RUN/box.png"
xdotool windowfocus --sync "$box" key Return
ended "no Japanese font" || exit 1
read -r w h < <(identify -format '%w %h\n' "$RUN/box.png")
# The height of the dark ink in a part of the screenshot (0: none). Usage: ink_height GEOMETRY
ink_height() {
  convert "$RUN/box.png" -crop "$1" +repage -colorspace Gray -threshold 50% -negate -trim -format '%h' info: 2>/dev/null |
    grep -o '^[0-9]*' || echo 0
}
# The text above the band of the button (48 high), in an 18-pixel cell; the label on the 88 x 28 button,
# 20 pixels in from the right.
text=$(ink_height "${w}x$((h - 48))+0+0") label=$(ink_height "84x24+$((w - 20 - 88 + 2))+$((h - 48 + 12))")
echo "no Japanese font: ink $text pixels high in the text, $label in the button"
[ "$text" -ge 9 ] || { echo "no Japanese font: the text is not drawn at its size"; failed=1; }
[ "$label" -ge 6 ] || { echo "no Japanese font: the button has no label"; failed=1; }
for where in out.txt log.txt; do
  said=$(grep -c 'a Japanese font is needed' "$RUN/$where" || true)
  [ "$said" = 1 ] || { echo "no Japanese font: $where says it $said times"; cat "$RUN/$where"; failed=1; }
done
exit $failed
INNER
"$(dirname "$0")/with_xvfb.sh" 800x600 bash "$WORK/inner.sh" "$GAME_DIR" "$XCLOSE" "$WORK/game" "$WORK/fonts.conf"
