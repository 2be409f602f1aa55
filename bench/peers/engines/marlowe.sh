#!/bin/sh
# The game (Marlowe) on the side-by-side content, from a CMake build folder that has built the `game` target:
#   marlowe.sh layout DEST BUILD   writes a game folder into DEST, authored as the demo is
#   marlowe.sh launch DEST         execs the game in it (the PID measured is the game's)
#   marlowe.sh version BUILD       prints the name, the commit the build was made from and its build type
# The game folder (bench/game_folder.sh writes it): the build's program (it makes its own folder the
# working directory), shaders, meshes, settings file (800x600 window) and the demo's system set-up script;
# a novel set-up script for this layout; scene and scenario code in the assembler's language (the lines as
# UTF-8 in the source, stored as CP932), assembled by the build's vnasm; the three images packed with
# arcpack --lzss (PNG data stays as it is). The reveal runs on the 60 Hz frame clock in whole frames a
# character: the demo's default entry, 2 frames (33 ms), is the nearest to the content's 40 ms.
set -eu
# shellcheck source=bench/peers/engines/content.sh
. "$(dirname "$0")/content.sh"
# shellcheck source=bench/game_folder.sh
. "$(dirname "$0")/../../game_folder.sh"
cache() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

layout() {
    DEST=$1 B=$2 G=$2/game
    game_folder "$DEST" "$B"
    settings=$(tr -d '\r' < "$G/config.xml")
    if ! printf '%s\n' "$settings" | grep -qx "Width=$SCREEN_W" ||
        ! printf '%s\n' "$settings" | grep -qx "Height=$SCREEN_H"; then
        echo "$G/config.xml: the window is not ${SCREEN_W}x$SCREEN_H" >&2
        exit 2
    fi

    # The message text buffer: IPAGothic through the game's Gothic face (fontconfig resolves it to the same
    # file as content_font), a negative size being the em as the peers' 24 px is (a positive one is the
    # cell, ascent + descent), a fixed 24 px pitch and rows of 24 + 8 px as in ONScripter's setwindow,
    # 28 columns x 2 rows; three single-texture sources and renderers (background, sprite, window) and the
    # two text renderers.
    cols=28 row=$((TEXT_SIZE + 8))
    novel_setup "$DEST" "-$TEXT_SIZE, 0, $((cols * TEXT_SIZE + 8)), $((2 * row)), $TEXT_SIZE, $row, 0" $cols <<'AS'
    SetRenderSourceCnt(3, 0, 0);
    AddSingleTextureRenderer(10);
    AddSingleTextureRenderer(20);
    AddSingleTextureRenderer(30);
    AddTextRenderer(100);
    AddTextRenderer(101);
AS

    # The scenario: the images top-left anchored at the layout's places, on layers 0 (background),
    # 1 (sprite), 3 (window) and 4 (text: the message and the name); one page a line, and the click on the
    # last one ends the game.
    {
        printf '        LoadSingleTextureAt %s, "image\\%s.png", 0, 0\n' 0 bg 1 sprite 2 window
        renderer_code 10 0 0 0 0
        renderer_code 20 1 250 100 1
        renderer_code 30 2 20 420 3
        renderer_code 100 0 40 440 4
        renderer_code 101 1 40 420 4
        n=0
        while IFS= read -r line; do
            case "$line" in *[\"\\]*) echo "lines.txt: no quote or backslash: $line" >&2; exit 2 ;; esac
            page_code $n "$line"
            n=$((n + 1))
        done < "$CONTENT_DIR/lines.txt"
        printf '        ExitGame\n        Yield\n'
    } > "$DEST/content.vns"
    pack_game "$DEST" "$B" "$DEST/content.vns" "image/bg.png=$CONTENT_DIR/bg.png" \
        "image/sprite.png=$CONTENT_DIR/sprite.png" "image/window.png=$CONTENT_DIR/window.png"
    rm "$DEST/content.vns"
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
