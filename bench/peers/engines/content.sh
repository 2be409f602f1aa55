# The side-by-side content every engine shows, for the engine scripts beside this file (sourced, not run):
# its folder, the screen size, the reveal speed, the text size and the one font every engine uses.
# shellcheck shell=sh disable=SC2034  # the values are for the scripts that source this file
CONTENT_DIR=$(cd "$(dirname "$0")/../content" && pwd)
SCREEN_W=800
SCREEN_H=600
TEXT_CPS=25     # characters a second of the text reveal, 40 ms each
TEXT_SIZE=24    # text size in pixels (the em)
# Debian puts renpy and onscripter in /usr/games.
PATH="$PATH:/usr/games"

# content_font: the IPAGothic file (Debian's fonts-ipafont-gothic), as fontconfig resolves it.
content_font() {
    f=$(fc-match -f '%{file}' 'IPAGothic:style=Regular' 2>/dev/null || true)
    case "$f" in
        *ipag.ttf | *japanese-gothic.ttf) readlink -f "$f" ;;
        *) echo "IPAGothic not found: apt-get install fonts-ipafont-gothic" >&2; return 1 ;;
    esac
}
