# A small game folder written from a CMake build of the game, for the benchmark scripts that run one
# (bench/game_under_xvfb.sh, bench/peers/engines/marlowe.sh), and the check of its log.txt after a run.
# Sourced, not run; POSIX sh. Each function runs in a subshell of its own, so it sets no variable of the
# caller's.
# shellcheck shell=sh

# game_folder DEST BUILD: the build's program (linked where it can be), shaders, meshes, settings file
# (config.xml) and the demo's system set-up script, and an empty save folder.
game_folder() (
    for f in "$2/game/Marlowe" "$2/bin/vnasm" "$2/bin/arcpack"; do
        [ -x "$f" ] || { echo "$f missing: build the game target (cmake --build $2 --target game)" >&2; exit 2; }
    done
    mkdir -p "$1/AS" "$1/save"
    ln -f "$2/game/Marlowe" "$1/Marlowe" 2>/dev/null || cp "$2/game/Marlowe" "$1/Marlowe"
    cp "$2/game"/*.vso "$2/game"/*.pso "$2/game"/*.mesh "$2/game/config.xml" "$1/"
    cp "$2/game/AS/InitSystem.as" "$1/AS/"
)

# novel_setup DEST MESSAGE_BUFFER COLUMNS: DEST/AS/InitNovel.as, with text buffer 0 the message
# (MESSAGE_BUFFER: AddTextBuffer's arguments) word-wrapped at COLUMNS on two rows, 1 the speaker's name and
# 2-7 the log's rows as in the demo; the lines read from standard input make the render sources and the
# renderers that the scenario code uses.
novel_setup() (
    {
        cat <<AS
// A benchmark game's novel set-up, written by bench/game_folder.sh.
void Initialize()
{
    AddTextBuffer($2);
    AddTextBuffer(20, 0, 240, 24, 20, 24, 0);
    for (int i = 0; i < 3; ++i) {
        AddTextBuffer(20, 0, 680, 60, 20, 26, 0);
        AddTextBuffer(18, 0, 240, 24, 18, 24, 0);
    }
    SetTextBufferForMessageWindow(0, 1);
    AddTextBufferForLogWindow(2, 3);
    AddTextBufferForLogWindow(4, 5);
    AddTextBufferForLogWindow(6, 7);

AS
        cat
        cat <<AS

    SetWordWrap($3, 2, true);

    SetDefaultCharSetting(CFG_VOLUME_VOICE, MAX_VOL_INDEX_VOICE, USER_CFG_INDEX);
}
AS
    } > "$1/AS/InitNovel.as"
)

# renderer_code RENDERER SOURCE X Y LAYER: scenario code that points RENDERER at SOURCE (a picture source, or a text
# buffer for a text renderer), places it at X, Y (depth 0) on LAYER, as drawn, and switches it on.
renderer_code() {
    printf '        SetSource %s, %s\n        SetPosition %s, %s, %s, 0\n        SetColor %s, 1, 1, 1, 1\n' \
        "$1" "$2" "$1" "$3" "$4" "$1"
    printf '        SetRegistTable %s, %s\n        SetRendering %s, 1\n' "$1" "$5" "$1"
}

# page_code NUMBER TEXT: scenario code for one page: the line TEXT with no speaker, revealed, a click waited for,
# then marked read.
page_code() {
    printf '        SetMessageNumber %s\n        Message "", "", "", "%s"\n' "$1" "$2"
    printf '        SetResult RESULT_REVEAL_MESSAGE\n        Yield\n        SetResult RESULT_CLICK_WAIT\n'
    printf '        Yield\n        SetMessageReaded\n'
}

# pack_game DEST BUILD SCENARIO [ARCPACK_ARGUMENT...]: the scenario code in the file SCENARIO assembled by
# the build's vnasm as scenario\scene.bin, with scene code that starts it as the one novel scene, and both
# packed into DEST/data.arc by the build's arcpack (--lzss) with the files the arguments name (--dir DIR,
# NAME=FILE).
pack_game() (
    dest=$1 b=$2 scenario=$3
    shift 3
    code=$dest/code
    mkdir "$code"
    cat > "$code/Scene.vns" <<'VNS'
.machine scene
start:
        SetRestartEntry start
        SetSceneEntry novel
        SetResult RESULT_START_SCENE
        Yield
idle:
        Yield
        Jump idle
novel: .word SCENE_NOVEL, "scenario\scene.bin"
VNS
    "$b/bin/vnasm" --scene "$code/Scene.vns" "$code/Scene.bin"
    "$b/bin/vnasm" "$scenario" "$code/scene.bin"
    "$b/bin/arcpack" --key qT7mRw2Z --lzss --out "$dest/data.arc" "$@" \
        "bin/Scene.bin=$code/Scene.bin" "scenario/scene.bin=$code/scene.bin" >/dev/null
    rm -r "$code"
)

# check_game_log DIR...: after a run, the lines of each game folder's log.txt that tell of a fault in its
# scenario or scripts (an id no script made, a script that did not build or stopped on an exception, a file
# not read, a picture not shown), printed on standard error; fails when there is any, or when a folder has
# no log.txt (its game did not start).
check_game_log() (
    status=0
    for dir in "$@"; do
        if [ ! -f "$dir/log.txt" ]; then
            echo "$dir: no log.txt: the game did not start there" >&2
            status=1
            continue
        fi
        faults=$(grep -E 'no script made one|takes no source|could not be built| : ERR  : |読み込みに失敗|cannot be shown|Failed load' \
            "$dir/log.txt") || continue
        printf '%s/log.txt: the scene has faults:\n%s\n' "$dir" "$faults" >&2
        status=1
    done
    exit $status
)
