#!/usr/bin/env bash
# The committed icon images are exactly what the artwork script draws, and a
# preview of the six sizes side by side is left in the build folder.
set -euo pipefail
top=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
python3 "$top/res/art/make_icons.py" --out "$work"
for f in "$top"/res/icons/*; do cmp "$f" "$work/$(basename "$f")"; done
python3 "$top/res/art/make_icons.py" --preview "$work/preview.png"
echo "icons match; preview in $work/preview.png"
