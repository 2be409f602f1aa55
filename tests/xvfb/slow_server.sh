#!/usr/bin/env bash
# An X server that takes 8 s to start, as one does on a loaded machine: with_xvfb.sh waits for the display
# number the server writes, not for a fixed time, and the command then reaches the server.
set -euo pipefail
source "$(dirname "$0")/work_folder.sh"
real=$(command -v Xvfb)
mkdir "$WORK/bin"
# Stands in for a slow start: waits, then runs the real server with what it was given (the descriptor
# of the display number included).
cat > "$WORK/bin/Xvfb" <<WRAPPER
#!/bin/sh
sleep 8
exec "$real" "\$@"
WRAPPER
chmod +x "$WORK/bin/Xvfb"
size=$(PATH="$WORK/bin:$PATH" "$(dirname "$0")/with_xvfb.sh" 640x480 xdotool getdisplaygeometry)
[ "$size" = "640 480" ] || { echo "the command did not reach the slow server: '$size'"; exit 1; }
