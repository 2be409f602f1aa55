#!/bin/sh
# The game (Marlowe) on the side-by-side content, from a CMake build folder that has built the `game` target:
#   marlowe.sh layout DEST BUILD   writes a game folder into DEST, authored as the demo is
#   marlowe.sh launch DEST         execs the game in it (the PID measured is the game's)
#   marlowe.sh version BUILD       prints the name, the commit the build was made from and its build type
# The game folder: the build's program (it makes its own folder the working directory), shaders, meshes,
# settings file (800x600 window) and the demo's system set-up script; a novel set-up script for this
# layout; scene and scenario code in the assembler's language (the lines as UTF-8 in the source, stored as
# CP932), assembled by the build's vnasm; the three images packed with arcpack --lzss (PNG data stays as
# it is). The reveal runs on the 60 Hz frame clock in whole frames a character: the demo's default entry,
# 2 frames (33 ms), is the nearest to the content's 40 ms.
set -eu
# shellcheck source=bench/peers/engines/content.sh
. "$(dirname "$0")/content.sh"
cache() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

layout() {
    DEST=$1 B=$2 G=$2/game
    for f in "$G/Marlowe" "$B/bin/vnasm" "$B/bin/arcpack"; do
        [ -x "$f" ] || { echo "$f missing: build the game target (cmake --build $B --target game)" >&2; exit 2; }
    done
    settings=$(tr -d '\r' < "$G/config.xml")
    if ! printf '%s\n' "$settings" | grep -qx "Width=$SCREEN_W" ||
        ! printf '%s\n' "$settings" | grep -qx "Height=$SCREEN_H"; then
        echo "$G/config.xml: the window is not ${SCREEN_W}x$SCREEN_H" >&2
        exit 2
    fi
    mkdir -p "$DEST/AS" "$DEST/save" "$DEST/code/arc/image"
    ln -f "$G/Marlowe" "$DEST/Marlowe" 2>/dev/null || cp "$G/Marlowe" "$DEST/Marlowe"
    cp "$G"/*.vso "$G"/*.pso "$G"/*.mesh "$G/config.xml" "$DEST/"
    cp "$G/AS/InitSystem.as" "$DEST/AS/"

    # The message text buffer: IPAGothic through the game's Gothic face (fontconfig resolves it to the same
    # file as content_font), a negative size being the em as the peers' 24 px is (a positive one is the
    # cell, ascent + descent), a fixed 24 px pitch and rows of 24 + 8 px as in ONScripter's setwindow,
    # 28 columns x 2 rows; the name buffer and the log rows as in the demo; three single-texture sources
    # and renderers (background, sprite, window) and the two text renderers.
    cols=28
    cat > "$DEST/AS/InitNovel.as" <<AS
// The side-by-side content's novel set-up, written by bench/peers/engines/marlowe.sh.
void Initialize()
{
    AddTextBuffer(-$TEXT_SIZE, 0, $((cols * TEXT_SIZE + 8)), $((2 * (TEXT_SIZE + 8))),
                  $TEXT_SIZE, $((TEXT_SIZE + 8)), 0);
    AddTextBuffer(20, 0, 240, 24, 20, 24, 0);
    for (int i = 0; i < 3; ++i) {
        AddTextBuffer(20, 0, 680, 60, 20, 26, 0);
        AddTextBuffer(18, 0, 240, 24, 18, 24, 0);
    }
    SetTextBufferForMessageWindow(0, 1);
    AddTextBufferForLogWindow(2, 3);
    AddTextBufferForLogWindow(4, 5);
    AddTextBufferForLogWindow(6, 7);

    SetRenderSourceCnt(3, 0, 0);
    AddSingleTextureRenderer(10);
    AddSingleTextureRenderer(20);
    AddSingleTextureRenderer(30);
    AddTextRenderer(100);
    AddTextRenderer(101);

    SetWordWrap($cols, 2, true);

    SetDefaultCharSetting(CFG_VOLUME_VOICE, MAX_VOL_INDEX_VOICE, USER_CFG_INDEX);
}
AS

    # The scene code starts the one novel scene, which ends the game.
    cat > "$DEST/code/Scene.vns" <<'VNS'
.machine scene
start:
        SetRestartEntry start
        SetSceneEntry content
        SetResult RESULT_START_SCENE
        Yield
idle:
        Yield
        Jump idle
content: .word SCENE_NOVEL, "scenario\content.bin"
VNS
    # The scenario: the images top-left anchored at the layout's places, on layers 0 (background),
    # 1 (sprite), 3 (window) and 4 (text); one page a line: reveal, then wait for a click.
    {
        cat <<'VNS'
        LoadSingleTextureAt 0, "image\bg.png", 0, 0
        LoadSingleTextureAt 1, "image\sprite.png", 0, 0
        LoadSingleTextureAt 2, "image\window.png", 0, 0

        SetSource 10, 0
        SetPosition 10, 0, 0, 0
        SetColor 10, 1, 1, 1, 1
        SetRegistTable 10, 0
        SetRendering 10, 1

        SetSource 20, 1
        SetPosition 20, 250, 100, 0
        SetColor 20, 1, 1, 1, 1
        SetRegistTable 20, 1
        SetRendering 20, 1

        SetSource 30, 2
        SetPosition 30, 20, 420, 0
        SetColor 30, 1, 1, 1, 1
        SetRegistTable 30, 3
        SetRendering 30, 1

        SetPosition 100, 40, 440, 0
        SetColor 100, 1, 1, 1, 1
        SetRegistTable 100, 4
        SetSource 100, 0
        SetPosition 101, 40, 420, 0
        SetColor 101, 1, 1, 1, 1
        SetRegistTable 101, 4
        SetSource 101, 1
VNS
        n=0
        while IFS= read -r line; do
            case "$line" in *[\"\\]*) echo "lines.txt: no quote or backslash: $line" >&2; exit 2 ;; esac
            printf '\n        SetMessageNumber %d\n        Message "", "", "", "%s"\n' "$n" "$line"
            printf '        SetResult RESULT_REVEAL_MESSAGE\n        Yield\n        SetResult RESULT_CLICK_WAIT\n'
            printf '        Yield\n        SetMessageReaded\n'
            n=$((n + 1))
        done < "$CONTENT_DIR/lines.txt"
        printf '        ExitGame\n        Yield\n'
    } > "$DEST/code/content.vns"

    "$B/bin/vnasm" --scene "$DEST/code/Scene.vns" "$DEST/code/Scene.bin"
    "$B/bin/vnasm" "$DEST/code/content.vns" "$DEST/code/content.bin"
    cp "$CONTENT_DIR/bg.png" "$CONTENT_DIR/sprite.png" "$CONTENT_DIR/window.png" "$DEST/code/arc/image/"
    "$B/bin/arcpack" --key qT7mRw2Z --lzss --out "$DEST/data.arc" --dir "$DEST/code/arc" \
        "bin/Scene.bin=$DEST/code/Scene.bin" "scenario/content.bin=$DEST/code/content.bin" >/dev/null
    rm -r "$DEST/code"
}

case $1 in
layout) layout "$2" "$(cd "$3" && pwd)" ;;
launch) exec "$2/Marlowe" ;;
version)
    src=$(cache "$2" CMAKE_HOME_DIRECTORY)
    if commit=$(git -C "$src" rev-parse --short HEAD 2>/dev/null); then
        git -C "$src" diff --quiet HEAD -- || commit="$commit with changes"
    else
        commit="(commit unknown)"
    fi
    echo "Marlowe $commit, $(cache "$2" CMAKE_BUILD_TYPE)"
    ;;
*) echo "usage: $0 layout DEST BUILD | launch DEST | version BUILD" >&2; exit 2 ;;
esac
