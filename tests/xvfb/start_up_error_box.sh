#!/usr/bin/env bash
# The start-up error box in a real window under Xvfb: with data.arc missing (the box over the game's
# window) and with a file where the save folder goes (the box alone), its OK button, Return, Escape, a
# close request and SIGTERM each end the game within five seconds with a non-zero status, and log.txt
# holds this start's reason only.
# Usage: start_up_error_box.sh GAME_DIR XCLOSE
set -euo pipefail
GAME_DIR=$1 XCLOSE=$2
source "$(dirname "$0")/work_folder.sh"
cat > "$WORK/inner.sh" <<'INNER'
set -euo pipefail
GAME_DIR=$1 XCLOSE=$2 RUN=$3
failed=0
for spoil in no_data_archive save_is_a_file; do
  for way in ok return escape close sigterm; do
    rm -rf "$RUN" && mkdir "$RUN" && cp -r "$GAME_DIR"/. "$RUN"/
    case $spoil in
      no_data_archive) rm -f "$RUN/data.arc"; reason='「data.arc」が見つかりません' ;;
      save_is_a_file) rm -rf "$RUN/save"; echo 'not a folder' > "$RUN/save"; reason='セーブフォルダの生成に失敗しました' ;;
    esac
    echo 'a line of the last run' > "$RUN/log.txt"
    "$RUN/Marlowe" > "$RUN/out.txt" 2>&1 & pid=$!
    box=
    for _ in $(seq 100); do
      box=$(xwininfo -name 'エラー' 2>/dev/null | awk '/Window id/ {print $4}') && [ -n "$box" ] && break
      sleep 0.1
    done
    if [ -z "$box" ]; then
      echo "$spoil/$way: no box"; kill -9 $pid 2>/dev/null || true; wait $pid || true; failed=1; continue
    fi
    sleep 0.3
    case $way in
      ok)
        read -r x y w h < <(xwininfo -id "$box" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                                      /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
        # The button sits at the bottom right: 88 x 28, 20 pixels in from the right, in a band 48 high.
        xdotool mousemove $((x + w - 20 - 44)) $((y + h - 24)) click 1 ;;
      return) xdotool windowfocus --sync "$box" key Return ;;
      escape) xdotool windowfocus --sync "$box" key Escape ;;
      close) "$XCLOSE" 'エラー' ;;
      sigterm) kill -TERM $pid ;;
    esac
    for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then
      echo "$spoil/$way: still running 5 s later"; kill -9 $pid 2>/dev/null || true; wait $pid || true; failed=1
      continue
    fi
    status=0; wait $pid || status=$?
    echo "$spoil/$way: status $status"
    [ $status != 0 ] || { echo "$spoil/$way: ended with status 0"; failed=1; }
    grep -q "$reason" "$RUN/log.txt" || { echo "$spoil/$way: log.txt lacks the reason"; failed=1; }
    ! grep -q 'the last run' "$RUN/log.txt" || { echo "$spoil/$way: log.txt is the last run's"; failed=1; }
  done
done
exit $failed
INNER
"$(dirname "$0")/with_xvfb.sh" 800x600 bash "$WORK/inner.sh" "$GAME_DIR" "$XCLOSE" "$WORK/game"
