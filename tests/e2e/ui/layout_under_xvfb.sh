#!/bin/sh
# The window tests that depend on the display once more on a real X display (Xvfb, Qt's xcb
# platform): the dialog font and the caption bar's face are the installed ones, every dialog's
# layout holds its texts in English, German and French, the header gestures and the Tab stops.
# The dialogs' pictures of this run go to <screenshot dir>/xvfb/.
# Usage: layout_under_xvfb.sh <settings_ui_tests> <ui_unit_tests> <screenshot dir>
set -u
SETTINGS_TESTS=$1
UI_TESTS=$2
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }
QT_QPA_PLATFORM=xcb
DEDUREVAD_SCREENSHOT_DIR=$3/xvfb
export QT_QPA_PLATFORM DEDUREVAD_SCREENSHOT_DIR
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nocursor" sh -c '
  "$1" --gtest_filter="Languages/DialogLayoutTest.*" || exit 1
  "$2" --gtest_filter="DialogTest.DialogFont*:DialogTest.Faces*:DialogTest.TabStops*:GradientStaticTest.Verdana*:MasterDlgTest.OnlyAClick*"
' sh "$SETTINGS_TESTS" "$UI_TESTS"
