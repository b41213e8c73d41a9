#!/usr/bin/env bash
# Remakes the built-in icon and background (resources/) and the six rotating pictures (pictures/).
# The build does not run this: the files it writes are kept in the tree. Needs ImageMagick 6 and
# the DejaVu and Noto CJK fonts.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
pictures="$here/../pictures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$pictures"

teal='#1f6f8b'
amber='#f2a541'
paper='#f5f7fa'

# Icon: a globe with a compass needle, drawn four times larger and scaled down for smooth edges.
convert -size 192x192 "xc:$paper" \
    -fill "$teal" -draw 'roundrectangle 8,8 183,183 36,36' \
    -fill none -stroke "$paper" -strokewidth 7 \
    -draw 'circle 96,96 96,34' \
    -draw 'ellipse 96,96 28,62 0,360' \
    -draw 'line 34,96 158,96' \
    -draw 'line 44,66 148,66' \
    -draw 'line 44,126 148,126' \
    -stroke none -fill "$amber" \
    -draw 'polygon 96,20 110,96 96,172 82,96' \
    -fill "$paper" -draw 'circle 96,96 96,88' \
    -resize 48x48 -alpha off -depth 8 -type TrueColor -define png:color-type=2 -strip \
    "$here/icon.png"

# Background: a soft diagonal wash from sky to sand with a few faint rings.
convert -size 1440x900 -define gradient:angle=135 gradient:'#dce8f2-#f4ede0' \
    \( -size 1440x900 xc:none -fill none -stroke '#ffffff40' -strokewidth 3 \
       -draw 'circle 1180,210 1180,20' -draw 'circle 1180,210 1180,90' \
       -draw 'circle 240,720 240,520' -draw 'circle 240,720 240,610' \
       -stroke '#1f6f8b14' -strokewidth 2 -draw 'circle 720,450 720,80' \) \
    -composite -alpha off -type TrueColor "BMP3:$here/background.bmp"

# Pictures 1-6: each its own colours, with its number large so the rotation is plain to see.
schemes=(
    '#14365c #3f8fc9 #ffffff 湖'
    '#5c1f14 #e0763c #fff4e0 霞'
    '#1c4d2a #79c26b #f4ffe8 林'
    '#3d1a5c #b06fd8 #fbefff 夜'
    '#5c4a0f #f0c93a #2b2205 麦'
    '#0f4a4a #5ed1c2 #eafffb 海'
)
for index in "${!schemes[@]}"; do
    number=$((index + 1))
    read -r dark light ink word <<< "${schemes[$index]}"
    convert -size 1440x900 -define gradient:angle=160 "gradient:$dark-$light" \
        -fill none -stroke "${ink}30" -strokewidth 24 -draw "circle 720,450 720,90" \
        -stroke none -fill "$ink" -font DejaVu-Sans-Bold -pointsize 520 \
        -gravity center -annotate +0-40 "$number" \
        -font Noto-Sans-CJK-SC-Bold -pointsize 72 -annotate +0+330 "$word" \
        -alpha off -type TrueColor -sampling-factor 4:2:0 -quality 82 -strip \
        "$pictures/$number.jpg"
done
