#!/usr/bin/env bash
# Runs the Direct3D 9 window demo under Xvfb and compares a screenshot of its window with the frame the
# device says it presented: every pixel must match.
# Usage: d3d9_window.sh DEMO XCLOSE OUTPUT_DIR
set -euo pipefail
DEMO=$1 XCLOSE=$2 OUT=$3
mkdir -p "$OUT"
FRAME="$OUT/d3d9_window_frame.ppm" SHOT="$OUT/d3d9_window_shot.png"
rm -f "$FRAME" "$SHOT"
source "$(dirname "$0")/work_folder.sh"
cat > "$WORK/inner.sh" <<INNER
set -euo pipefail
source "$(dirname "$0")/player.sh"
"$DEMO" "$FRAME" & pid=\$!
w=\$(window_of \$pid) || { echo "the demo shows no window"; exit 1; }
for i in \$(seq 600); do [ -s "$FRAME" ] && break; sleep 0.1; done
# The presented frame reaches the window a moment later on a busy machine: shot until it shows there.
for i in \$(seq 100); do
  import -window "\$w" "$SHOT"
  [ "\$(compare -metric AE "$FRAME" "$SHOT" null: 2>&1 || true)" = 0 ] && break
  sleep 0.2
done
"$XCLOSE" D3D9Demo
wait \$pid
INNER
"$(dirname "$0")/with_xvfb.sh" 640x480 bash "$WORK/inner.sh"
diff=$(compare -metric AE "$FRAME" "$SHOT" null: 2>&1 || true)
echo "pixels that differ: $diff"
[ "$diff" = "0" ]
