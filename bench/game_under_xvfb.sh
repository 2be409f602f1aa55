# Sourced by the benchmark scripts that start the game under Xvfb: a work folder removed at the end (with
# the game and the X server still running then), a lock folder of the run's own, start_xvfb, and a game
# waiting for a click with its processor time measured (make_waiting_game, waiting_cpu, median, spread); with it
# the game folder functions of bench/game_folder.sh (check_game_log for the log after a run).
#   source bench/game_under_xvfb.sh NAME   (NAME names the work folder: marlowe-NAME.XXXXXX)
BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/game_folder.sh
source "$BENCH_ROOT/bench/game_folder.sh"
WORK=$(mktemp -d -t "marlowe-$1.XXXXXX")
GAME_PID=
XVFB_PID=
cleanup() {
    # The game writes its settings and log as it ends: the folder goes once it has.
    if [ -n "$GAME_PID" ]; then kill "$GAME_PID" 2>/dev/null && wait "$GAME_PID" 2>/dev/null || true; fi
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
# A lock folder of this run's own: a game already running elsewhere (the game allows one instance per
# lock folder) must not stop the one measured here.
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# start_xvfb BASE [WxH]: a private X display at the game's size (or WxH), numbered from BASE, answering when
# this returns; sets `display`.
start_xvfb() {
    display=:$(($1 + $$ % 300))
    Xvfb "$display" -screen 0 "${2:-800x600}x24" -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do xwininfo -display "$display" -root >/dev/null 2>&1 && break; sleep 0.05; done
}

# make_waiting_game DIR BUILD WITH_CHARACTER: a game folder (bench/game_folder.sh) from the build BUILD
# whose scene shows the demo's background, its message window picture (ui\msgwnd.png) and one line of text,
# with the demo's Puppet character when WITH_CHARACTER is 1, and waits there for a click. Its novel set-up
# script makes what the scene uses, the same with the character or without: the demo's text buffers, two
# picture sources with renderers 10 (background) and 30 (window), text renderer 100 (the message) and a
# Puppet model source with renderer 40.
make_waiting_game() {
    local dir=$1 B=$2
    game_folder "$dir" "$B"
    cp -r "$B/game/puppet" "$dir/"
    novel_setup "$dir" "24, 0, 680, 100, 24, 30, 0" 26 <<'AS'
    SetRenderSourceCnt(2, 0, 0);
    AddSingleTextureRenderer(10);
    AddSingleTextureRenderer(30);
    AddTextRenderer(100);
    SetPuppetRenderSourceCount(1);
    AddPuppetModelRenderer(40);
AS
    # Layers: 0 the background, 1 the character, 2 the window, 3 the text (where the demo's window puts it).
    {
        printf '        LoadSingleTextureAt %s, "%s", 0, 0\n' 0 'image\bg\window.png' 1 'ui\msgwnd.png'
        renderer_code 10 0 0 0 0
        renderer_code 30 1 20 440 2
        renderer_code 100 0 60 484 3
        if [ "$3" = 1 ]; then
            cat <<'VNS'
        LoadPuppetModel 0, "puppet\hero.pup"
        AddTexturePuppetModel 0, "puppet\hero_body.png"
        AddTexturePuppetModel 0, "puppet\hero_face.png"
        AddMotionPuppetModel 0, "puppet\idle.mtn"
VNS
            renderer_code 40 0 272 40 1
            printf '        BeginMotionPuppet 40, 0\n        PushLoopMotionPuppet 40, 0\n'
        fi
        page_code 0 "雨はまだ止まない。"
        printf '        ExitGame\n        Yield\n'
    } > "$dir/scene.vns"
    pack_game "$dir" "$B" "$dir/scene.vns" "image/bg/window.png=$BENCH_ROOT/demo/media/arc/image/bg/window.png" \
        "ui/msgwnd.png=$B/game/ui/msgwnd.png"
    rm "$dir/scene.vns"
}

# build_folders [BUILD_DIR [OTHER_BUILD_DIR]]: sets builds to the absolute build folders given (build/ of
# the tree when none is), for the scripts that measure one build or two in turn.
build_folders() {
    builds=("$(cd "${1:-$BENCH_ROOT/build}" && pwd)")
    [ $# -ge 2 ] && builds+=("$(cd "$2" && pwd)")
    return 0
}

# median V...: the median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# spread V...: the least and the greatest of the numbers given, as "least-greatest".
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {print lo "-" hi}'; }

# waiting_cpu DIR: starts the game in DIR on the display of start_xvfb as bench/peers/run.sh does (no sound
# card, software GL), lets it reach its line, and prints its processor time as process_cpu does.
waiting_cpu() {
    (cd "$1" && HOME="$WORK" DISPLAY="$display" SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 \
        exec ./Marlowe >/dev/null 2>&1) &
    GAME_PID=$!
    sleep 3
    process_cpu "$GAME_PID"
    kill "$GAME_PID"
    wait "$GAME_PID" 2>/dev/null || true
    GAME_PID=
}

# process_cpu PID: the processor time of all the process's threads over $SECONDS_IDLE s (8 unless set)
# in % of one core, then, per thread name, "name:%:wakeups/s" (a wakeup being a voluntary context switch).
process_cpu() {
    local seconds=${SECONDS_IDLE:-8} before after
    before=$(thread_times "$1")
    sleep "$seconds"
    after=$(thread_times "$1")
    printf '%s\n--\n%s\n' "$before" "$after" | awk -v s="$seconds" '
        $0 == "--" { after = 1; next }
        !after { ns0[$1] = $3; cs0[$1] = $4; next }
        { name = $2; ns = $3 - ns0[$1]; cs = $4 - cs0[$1]; total += ns; tns[name] += ns; tcs[name] += cs }
        END {
            printf "%.2f", 100 * total / 1e9 / s
            for (n in tns) printf " %s:%.2f:%.0f", n, 100 * tns[n] / 1e9 / s, tcs[n] / s
            printf "\n"
        }'
}

# thread_times PID: one line per thread: id, name, run time in ns, voluntary context switches.
thread_times() {
    local t
    for t in /proc/"$1"/task/*; do
        printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' _ < "$t/comm")" "$(cut -d' ' -f1 "$t/schedstat")" \
            "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")"
    done 2>/dev/null
}
