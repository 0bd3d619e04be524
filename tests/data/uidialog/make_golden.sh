#!/bin/sh
# Renders the golden picture of the dialog test (dialog.bmp, 160 x 120,
# 8-bit grey) through the test itself, then leaves a four-times enlargement
# and, when there was a picture before, ImageMagick's difference picture in
# the temporary folder for checking by eye. Run from the repository root
# after building the test preset: tests/data/uidialog/make_golden.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/test}
tmp=${TMPDIR:-/tmp}
if [ -f "$here/dialog.bmp" ]; then
    cp "$here/dialog.bmp" "$tmp/dialog-before.bmp"
fi
UI_GOLDEN_WRITE=1 "$build/tests/test_srclib" --gtest_filter='UIDialogPicture.*'
convert "$here/dialog.bmp" -scale 400% "$tmp/dialog-x4.png"
echo "look at $tmp/dialog-x4.png"
if [ -f "$tmp/dialog-before.bmp" ]; then
    n=$(compare -metric AE "$tmp/dialog-before.bmp" "$here/dialog.bmp" "$tmp/dialog-diff.png" 2>&1 || true)
    echo "pixels changed against the previous picture: $n (see $tmp/dialog-diff.png)"
fi
