#!/bin/sh
# The window tests that depend on the display once more on a real X display (Xvfb, Qt's xcb
# platform): the dialog font and the caption bar's face are the installed ones, every dialog's
# layout holds its texts in English, German and French, the header gestures and the Tab stops.
# The dialogs' pictures of this run go to <screenshot dir>/xvfb/.
# Usage: layout_under_xvfb.sh <settings_ui_tests> <ui_unit_tests> <screenshot dir>
set -u
SETTINGS_TESTS=$1
UI_TESTS=$2
. "$(dirname "$0")/xvfb.sh"
trap stop_xvfb EXIT
start_xvfb -nocursor
case $? in 0) ;; 77) echo "Xvfb missing: skipped"; exit 77 ;; *) echo "FAIL: Xvfb did not start"; exit 1 ;; esac
QT_QPA_PLATFORM=xcb
DEDUREVAD_SCREENSHOT_DIR=$3/xvfb
export QT_QPA_PLATFORM DEDUREVAD_SCREENSHOT_DIR
code=0
"$SETTINGS_TESTS" --gtest_filter="Languages/DialogLayoutTest.*" || code=1
"$UI_TESTS" --gtest_filter="DialogTest.DialogFont*:DialogTest.Faces*:DialogTest.TabStops*:GradientStaticTest.Verdana*:MasterDlgTest.OnlyAClick*" || code=1
stop_xvfb
exit $code
