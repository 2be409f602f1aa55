#!/usr/bin/env bash
# Runs a command against a private Xvfb server of the given screen size: with_xvfb.sh WxH COMMAND...
# The server picks a free display number itself (-displayfd), so parallel runs never collide, and says it
# once it takes connections: the command starts then, however long the server took to start (two minutes
# at most, for a loaded machine; slow_server.sh tries one 8 s slow).
# It does not reset when its last client leaves (-noreset): a resetting server turns connections away
# for a moment, and a test's programs and X tools connect and leave one after another. Its keys do not
# repeat (-r): a key that a busy machine's X tool releases late would repeat into whatever has the focus
# by then (a box that the first press opened). The command finds
# the server's process id in XVFB_PID, to end the display as a session's end does.
set -euo pipefail
SIZE=$1
shift
DIR=$(mktemp -d) XVFB_PID=
trap 'kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; rm -rf "$DIR"' EXIT
mkfifo "$DIR/display"
Xvfb -r -displayfd 3 -screen 0 "${SIZE}x24" -nolisten tcp -noreset 3>"$DIR/display" 2>"$DIR/xvfb.log" &
export XVFB_PID=$!
# The display number, read as the server writes it; the read ends at once should the server end first.
number=
read -r -t 120 number <"$DIR/display" || true
[ -n "$number" ] || { echo "Xvfb did not start"; cat "$DIR/xvfb.log"; exit 1; }
export DISPLAY=":$number"
"$@"
