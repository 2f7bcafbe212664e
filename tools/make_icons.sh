#!/usr/bin/env bash
# Draws the application icon (a blue tile with three bars and a chevron) with ImageMagick and
# writes every size the build and the desktop entry use into icons/, plus the 16 x 16 picture as
# raw RGBA (icons/16x16.rgba) that the program embeds as its window icon.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 1024x1024 xc:none \
  \( -size 1024x1024 -define gradient:direction=NorthWest gradient:'#315d88-#223d5e' \) \
  \( -size 1024x1024 xc:none -fill white -draw 'roundrectangle 64,64 960,960 200,200' \) \
  -delete 0 -compose DstIn -composite \
  -fill white -stroke none \
  -draw 'roundrectangle 250,330 610,400 35,35' \
  -draw 'roundrectangle 250,477 610,547 35,35' \
  -draw 'roundrectangle 250,624 610,694 35,35' \
  -fill none -stroke white -strokewidth 74 -draw "stroke-linecap round stroke-linejoin round polyline 680,352 800,512 680,672" \
  "$work/icon-1024.png"

for size in 16 32 48 64 128 256 512; do
  convert "$work/icon-1024.png" -filter Lanczos -resize ${size}x${size} -strip PNG32:"$out/${size}x${size}.png"
done
cp "$out/256x256.png" "$out/128x128@2x.png"
cp "$out/512x512.png" "$out/icon.png"
convert "$out/16x16.png" "$out/32x32.png" "$out/48x48.png" "$out/256x256.png" "$out/icon.ico"
convert "$out/16x16.png" -depth 8 RGBA:"$out/16x16.rgba"
test "$(stat -c %s "$out/16x16.rgba")" -eq 1024
echo "icons written to $out"
