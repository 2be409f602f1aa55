#!/bin/sh
# Made the side-by-side content's three images with ImageMagick; they are kept in content/ so that every
# engine gets the very same bytes (run again, this gives the same files). lines.txt: ten Japanese lines of
# 19 to 26 characters, UTF-8, one a page. Layout: bg at 0,0; sprite top-left at 250,100; window at 20,420.
#   bench/peers/make_content.sh [DIR]   (content/ beside this script by default)
#   bg.png      800x600 RGB: a sky gradient, a seeded plasma texture and two hills, blurred ("photo-like")
#   sprite.png  300x500 RGBA: a figure with anti-aliased edges and a 50 %-alpha scarf
#   window.png  760x160 RGBA: the message window, black at 60 % alpha with a light border
# shellcheck disable=SC2086  # NODATE is two words
set -eu
cd "${1:-$(dirname "$0")/content}"
# No date or time chunks, so the same bytes every time.
NODATE="-define png:exclude-chunks=date,time"

convert -size 800x600 gradient:'#4f86d0'-'#f6dcb4' \
    \( -seed 20240601 -size 800x600 plasma:grey50-grey50 -blur 0x3 \) \
    -compose overlay -composite \
    \( -size 800x600 xc:none -fill '#3d6b3a' -draw 'ellipse 180,640 420,180 0,360' \
       -fill '#527f44' -draw 'ellipse 640,660 400,150 0,360' -blur 0x2 \) \
    -compose over -composite \
    -depth 8 -type TrueColor -define png:color-type=2 $NODATE bg.png

convert -size 300x500 xc:none \
    -fill '#2a2a38' -draw 'ellipse 150,92 78,84 0,360' \
    -fill '#f3cfae' -draw 'ellipse 150,112 58,66 0,360' \
    -fill '#2a2a38' -draw 'ellipse 150,62 64,34 180,360' \
    -fill '#f3cfae' -draw 'rectangle 132,170 168,200' \
    -fill '#3a5fa0' -draw 'roundrectangle 58,195 242,499 46,46' \
    -fill '#e9eef7' -draw 'polygon 120,195 180,195 150,260' \
    -fill 'rgba(200,40,60,0.5)' -draw 'roundrectangle 40,200 260,236 16,16' \
    -fill '#1b1b24' -draw 'circle 128,112 128,120' -draw 'circle 172,112 172,120' \
    -fill none -stroke '#a0505a' -strokewidth 3 -draw 'arc 132,130 168,152 20,160' \
    -depth 8 -define png:color-type=6 $NODATE sprite.png

convert -size 760x160 xc:none \
    -fill 'rgba(0,0,0,0.6)' -stroke 'rgba(255,255,255,0.8)' -strokewidth 2 \
    -draw 'roundrectangle 1,1 758,158 14,14' \
    -depth 8 -define png:color-type=6 $NODATE window.png
