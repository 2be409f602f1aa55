#!/bin/sh
# Ren'Py (Debian's package) on the side-by-side content:
#   renpy.sh layout DEST   writes the project into DEST: game/script.rpy, the three images and the font
#   renpy.sh launch DEST   execs the engine on it, with no sound (the PID measured is the engine's)
#   renpy.sh version       prints the name and package version shown in the table
# The script has its own say screen (no quick menu, no click indicator), skips the main menu with
# `label main_menu: return`, reveals at config.default_text_cps and quits after the last line.
set -eu
# shellcheck source=bench/peers/engines/content.sh
. "$(dirname "$0")/content.sh"
case $1 in
layout)
    DEST=$2
    mkdir -p "$DEST/game"
    cp "$CONTENT_DIR/bg.png" "$CONTENT_DIR/sprite.png" "$CONTENT_DIR/window.png" "$DEST/game/"
    cp "$(content_font)" "$DEST/game/font.ttf"
    {
        cat <<'RPY'
# Two run-time shims for Debian 12's package, neither a speed-up:
# - renpy 8.0.3 runs on Python 3.11, which checks AST positions; the screen-language compiler makes nodes
#   whose end_lineno stays 1, so even the built-in screens fail with "AST node line range (N, 1) is not
#   valid" (renpy/renpy issue 5461). The positions are mended before compiling.
# - Ren'Py keeps 102 px of the display free for a task bar and would shrink an 800x600 game on an 800x600
#   screen (full screen does not help: with no window manager SDL leaves the window at 1x1). The display
#   is reported 102 px larger, so the window is shown 1:1 at 0,0.
python early:
    import ast as _side_ast
    import renpy.sl2.slast as _side_slast
    import pygame_sdl2 as _side_pygame

    def _side_compile_expr(loc, node):
        filename = loc[0]
        if filename in renpy.python.py3_files:
            flags = renpy.python.py3_compile_flags
        else:
            flags = renpy.python.new_compile_flags
        expr = _side_ast.Expression(body=node)
        _side_ast.fix_missing_locations(expr)
        for n in _side_ast.walk(expr):
            ln = getattr(n, "lineno", None)
            if ln is None:
                continue
            if getattr(n, "end_lineno", None) is None or n.end_lineno < ln:
                n.end_lineno = ln
            co = getattr(n, "col_offset", None)
            end_co = getattr(n, "end_col_offset", None)
            if co is not None and n.end_lineno == ln and (end_co is None or end_co < co):
                n.end_col_offset = co
        return compile(expr, filename, "eval", flags, 1)

    _side_slast.compile_expr = _side_compile_expr

    _side_bounds = _side_pygame.display.get_display_bounds

    def _side_get_display_bounds(index):
        x, y, w, h = _side_bounds(index)
        return (x, y, w + 102, h + 102)

    _side_pygame.display.get_display_bounds = _side_get_display_bounds

RPY
        cat <<RPY
define config.screen_width = $SCREEN_W
define config.screen_height = $SCREEN_H
define config.window_title = "side-by-side"
define config.default_fullscreen = False
define config.default_text_cps = $TEXT_CPS
define config.performance_test = False
define config.developer = False
define config.rollback_enabled = False
define config.has_autosave = False
define config.autosave_on_quit = False
define config.save_directory = None
define config.window = None
define config.mouse = None
define _game_menu_screen = None

image bg = "bg.png"
image sprite = "sprite.png"

transform sprite_pos:
    xpos 250 ypos 100 xanchor 0 yanchor 0

screen say(who, what):
    window:
        id "window"
        background "window.png"
        xpos 20 ypos 420 xanchor 0 yanchor 0
        xsize 760 ysize 160
        padding (0, 0, 0, 0)
        text what:
            id "what"
            xpos 20 ypos 20
            font "font.ttf"
            size $TEXT_SIZE
            color "#ffffff"
            outlines []
            antialias True

label main_menu:
    return

label start:
    scene bg
    show sprite at sprite_pos
RPY
        # One say statement a line, Ren'Py's special characters escaped.
        sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/\[/[[/g' -e 's/{/{{/g' -e 's/%/\\%/g' \
            -e 's/^/    "/' -e 's/$/"/' "$CONTENT_DIR/lines.txt"
        echo '    $ renpy.quit()'
    } > "$DEST/game/script.rpy"
    ;;
launch)
    export RENPY_DISABLE_SOUND=1     # no audio device at all
    export RENPY_PERFORMANCE_TEST=0  # no warning screen about software rendering at start
    exec renpy "$2"
    ;;
version) echo "Ren'Py $(dpkg-query -W -f '${Version}' renpy)" ;;
*) echo "usage: $0 layout DEST | launch DEST | version" >&2; exit 2 ;;
esac
