#!/bin/sh
# ONScripter (Debian's package) on the side-by-side content:
#   onscripter.sh layout DEST   writes the game into DEST: 0.txt, the three images and the font
#   onscripter.sh launch DEST   execs the engine on it (the PID measured is the engine's)
#   onscripter.sh version       prints the name and package version shown in the table
# Debian's build reads only 0.txt, 00.txt or nscript.dat, in Shift_JIS, so lines.txt is converted.
set -eu
# shellcheck source=bench/peers/engines/content.sh
. "$(dirname "$0")/content.sh"
case $1 in
layout)
    DEST=$2
    cp "$CONTENT_DIR/bg.png" "$CONTENT_DIR/sprite.png" "$CONTENT_DIR/window.png" "$DEST/"
    cp "$(content_font)" "$DEST/default.ttf"
    ms_per_char=$((1000 / TEXT_CPS))
    {
        cat <<ONS
;mode$SCREEN_W
*define
caption "side-by-side"
game
*start
; text at 40,440: 28 columns x 2 rows, ${TEXT_SIZE} px glyphs, pitch 0/8, $ms_per_char ms a character,
; no bold or shadow; the window image (':a;' uses its alpha) at 20,420.
setwindow 40,440,28,2,$TEXT_SIZE,$TEXT_SIZE,0,8,$ms_per_char,0,0,":a;window.png",20,420
bg "bg.png",1
; the sprite's top-left at 250,100 (centre position, bottom-aligned)
ld c,":a;sprite.png",1
ONS
        # A '\' at the end of a line waits for a click, then clears the page.
        sed -e 's/$/\\/' "$CONTENT_DIR/lines.txt"
        echo end
    } | iconv -f UTF-8 -t SHIFT_JIS > "$DEST/0.txt"
    ;;
launch) exec onscripter --root "$2" --window ;;
version) echo "ONScripter $(dpkg-query -W -f '${Version}' onscripter)" ;;
*) echo "usage: $0 layout DEST | launch DEST | version" >&2; exit 2 ;;
esac
