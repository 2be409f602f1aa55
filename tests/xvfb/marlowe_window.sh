#!/usr/bin/env bash
# Runs Marlowe in a real X window under Xvfb: the window appears at 800x600, "log.txt" and "save" are
# made, the temporary files of a save and of "cfg.cfg" that a kill cut short are removed (and log.txt says
# so), a second
# start from the same game folder ends at once with status 0 and one line on stderr that names the folder
# and the running copy's process id (its log and save folder left alone), whatever its runtime folder (the
# same, none, another), a start from another game folder runs beside it, and closing the window ends the
# process with status 0, after the set-up script ran and with "cfg.cfg" written; so does SIGTERM, and
# SIGHUP. A game folder the player cannot write runs as well, and refuses a second start.
# Usage: marlowe_window.sh GAME_DIR XCLOSE [SCREENSHOT.png]
set -euo pipefail
GAME_DIR=$1 XCLOSE=$2 SHOT=${3:-}
source "$(dirname "$0")/work_folder.sh"
copy_game "$GAME_DIR" fresh
cat > "$WORK/inner.sh" <<INNER
set -euo pipefail
WORK="$WORK"
source "$(dirname "$0")/player.sh"
# Waits (a generous deadline, for a loaded machine) until start-up has finished in the game folder \$1 (the
# work folder when not given), as a player would before closing the window: the set-up script has run.
started() {
  local log=\${1:-$WORK}/log.txt
  for i in \$(seq 450); do grep -q "Start-up: system set-up script AS.InitSystem.as done" "\$log" 2>/dev/null && return 0; sleep 0.1; done
  echo "start-up did not finish in \${1:-$WORK}"; cat "\$log"; exit 1
}
mkdir "$WORK/save" && echo 'a save cut short' > "$WORK/save/q.sav.tmp"
echo 'settings cut short' > "$WORK/cfg.cfg.tmp"
"$WORK/Marlowe" & pid=\$!
started
for unfinished in save/q.sav.tmp cfg.cfg.tmp; do
  [ ! -e "$WORK/\$unfinished" ] || { echo "the unfinished \$unfinished is still there"; exit 1; }
  grep -qF "Removed \${unfinished/\//\\\\}, left by a write that did not finish" "$WORK/log.txt" ||
    { echo "log.txt does not name the unfinished \$unfinished"; cat "$WORK/log.txt"; exit 1; }
done
w=\$(window_of \$pid) || { echo "the game shows no window"; exit 1; }
wait_place "\$w" "\$(place "\$w" | cut -d' ' -f1) 800x600" "at the start"
# A second start from the same game folder, from this session or one with another runtime folder (none, or
# one elsewhere: a terminal reached through su or ssh, a scheduled job): refused at once, saying who runs
# the game there, and leaving what the running copy may be writing alone.
echo 'a save being written' > "$WORK/save/q.sav.tmp"
mkdir "$WORK/runtime elsewhere"
for runtime in same unset elsewhere; do
  case \$runtime in
    same) session=() ;;
    unset) session=(-u XDG_RUNTIME_DIR) ;;
    elsewhere) session=(XDG_RUNTIME_DIR="$WORK/runtime elsewhere") ;;
  esac
  status=0; timeout 60 env "\${session[@]}" "$WORK/Marlowe" 2>"$WORK/second.txt" || status=\$?
  echo "second start from the same folder, runtime folder \$runtime: status \$status, said: \$(cat "$WORK/second.txt")"
  [ \$status -eq 0 ] || exit 1
  [ "\$(cat "$WORK/second.txt")" = "Marlowe already runs from the game folder \$(cd "$WORK" && pwd -P) (process \$pid): this start ends." ] ||
    { echo "the second start does not say so in one line"; exit 1; }
done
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
# A game folder the player cannot write (a game installed for every user of the machine): the game runs
# from it as before, and a second start from it is refused; no lock file can be made there, so the lock is
# in the runtime folder, as one player's. Root, whom permissions do not stop, runs each start with the
# folder mounted read-only in a mount namespace of its own.
READ_ONLY="$WORK/read-only"
mkdir "\$READ_ONLY" && cp -r "$GAME_DIR"/. "\$READ_ONLY"/ && rm -rf "\$READ_ONLY"/{save,log.txt,cfg.cfg}
mkdir "\$READ_ONLY/save"
if [ "\$(id -u)" = 0 ]; then
  read_only=(unshare -m bash -c 'mount --bind "\$1" "\$1" && mount -o remount,bind,ro "\$1" && shift && exec "\$@"' _ "\$READ_ONLY")
  "\${read_only[@]}" true || { echo "cannot make a read-only folder here: the read-only game folder is left out"; exit 0; }
else
  chmod -R a-w "\$READ_ONLY"
  read_only=()
fi
"\${read_only[@]}" "\$READ_ONLY/Marlowe" 2>/dev/null & pid=\$!
window_of \$pid >/dev/null || { echo "the game in a read-only folder shows no window"; exit 1; }
status=0; timeout 60 "\${read_only[@]}" "\$READ_ONLY/Marlowe" 2>"$WORK/second.txt" || status=\$?
echo "second start from a read-only folder: status \$status, said: \$(cat "$WORK/second.txt")"
[ "\$(cat "$WORK/second.txt")" = "Marlowe already runs from the game folder \$(cd "\$READ_ONLY" && pwd -P) (process \$pid): this start ends." ] ||
  { echo "the second start from a read-only folder is not refused in one line"; exit 1; }
[ \$status -eq 0 ] || exit 1
ls "$WORK"/Append_Halcyon_000.*.lock >/dev/null || { echo "no lock file in the runtime folder"; exit 1; }
"$XCLOSE" Marlowe
status=0; wait \$pid || status=\$?
echo "the game in a read-only folder: status \$status"
chmod -R u+w "\$READ_ONLY"
[ -z "\$(ls -A "\$READ_ONLY/save")" ] && [ ! -e "\$READ_ONLY/log.txt" ] || { echo "the read-only folder was written"; exit 1; }
[ \$status -eq 0 ] || exit 1
INNER
"$(dirname "$0")/with_xvfb.sh" 1024x768 bash "$WORK/inner.sh"
