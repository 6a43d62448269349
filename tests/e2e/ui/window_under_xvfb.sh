#!/bin/sh
# Starts the real controller with its window under Xvfb: the window appears with its title, a
# second start with the same Windows directory ends with 0 without a log line, SIGTERM ends
# the first with 0; DefaultLanguage "DT" gives the German title from the module beside the
# program, and a program with its window module but without the language modules beside it
# shows the load failure message. Prints the window
# process's resident memory. Then the demo group as run.sh lays it out (scripts/make-demo.sh:
# the watched peer headless, zqsim dropping an alarm every 2 s) with the window: its picture is
# cut from Xvfb's screen into <screenshot dir>/demo_main_window.png, zqsim's alarms carry the
# controller's short date form, and SIGTERM still ends the window with 0.
# Usage: window_under_xvfb.sh <path of dedurevad> <path of zqsim> <screenshot dir>
set -u
BINARY=$1
ZQSIM=$2
SHOTS=$3
HERE=$(cd "$(dirname "$0")" && pwd)
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb missing: skipped"; exit 77; }
command -v xwininfo >/dev/null 2>&1 || { echo "xwininfo missing: skipped"; exit 77; }
. "$HERE/xvfb.sh"

WORK=$(mktemp -d /tmp/dedurevad_xvfb_XXXXXX)
trap 'stop_xvfb; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/w" "$WORK/r/zqt" "$WORK/log"
FREE_PORT='import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
PORT=$(/usr/bin/python3 -c "$FREE_PORT")
PORT2=$(/usr/bin/python3 -c "$FREE_PORT")
PORT3=$(/usr/bin/python3 -c "$FREE_PORT")
PORT4=$(/usr/bin/python3 -c "$FREE_PORT")
mkdir -p "$WORK/fb" "$SHOTS"
printf '[Config]\r\nSocketPort=%s\r\nWDogIntervalMin=0\r\n' "$PORT" > "$WORK/w/dedurevad.ini"

cat > "$WORK/inner.sh" <<'INNER'
#!/bin/sh
set -u
BINARY=$1
cd "$WORK_DIR"
TITLE="Zeqon Master / Slave Controller"
unset QT_QPA_PLATFORM
"$BINARY" --windows-dir w --drive-root r --computer-name ALPHA 2>first.err &
PID=$!
found=0
for i in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -q "\"$TITLE\""; then found=1; break; fi
  sleep 0.1
done
if [ $found -ne 1 ]; then echo "FAIL: no window titled $TITLE"; cat first.err; kill $PID; exit 1; fi
sleep 0.5
echo "resident memory of the window process: $(grep VmRSS /proc/$PID/status)"
kill -0 $PID || { echo "FAIL: the controller ended by itself"; exit 1; }

# Second start with the same Windows directory: exit 0 at once, no log line of its own.
timeout 10 "$BINARY" --windows-dir w --drive-root r --computer-name ALPHA 2>second.err
code=$?
if [ $code -ne 0 ]; then echo "FAIL: second start ended with $code"; exit 1; fi
lines=$(cat log/*.log | grep -c "Start of Master / Slave Controller")
if [ "$lines" -ne 1 ]; then echo "FAIL: $lines start lines in the log"; exit 1; fi
kill -0 $PID || { echo "FAIL: the first controller ended after the second start"; exit 1; }
xwininfo -root -tree | grep -q "\"$TITLE\"" || { echo "FAIL: the window is gone"; exit 1; }

kill -TERM $PID
wait $PID
code=$?
if [ $code -ne 0 ]; then echo "FAIL: SIGTERM ended the window with $code"; cat first.err; exit 1; fi

# Window title from a language module, and the message of a module that is not there.
wait_title() {
  for i in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"$1\""; then return 0; fi
    sleep 0.1
  done
  return 1
}
mkdir -p w2 w3 alone
printf '[Config]\r\nSocketPort=%s\r\nWDogIntervalMin=0\r\nDefaultLanguage=DT\r\n' "$PORT2" > w2/dedurevad.ini
"$BINARY" --windows-dir w2 --drive-root r --computer-name ALPHA 2>german.err &
PID=$!
wait_title "Zeqon Master / Slave Steuerung" || { echo "FAIL: no German window"; cat german.err; kill $PID; exit 1; }
kill -TERM $PID; wait $PID

cp "$BINARY" alone/dedurevad
cp "$(dirname "$BINARY")/dedurevad_window.so" alone/
printf '[Config]\r\nSocketPort=%s\r\nWDogIntervalMin=0\r\nDefaultLanguage=FR\r\n' "$PORT2" > w3/dedurevad.ini
alone/dedurevad --windows-dir w3 --drive-root r --computer-name ALPHA 2>alone.err &
PID=$!
wait_title "Error" || { echo "FAIL: no load failure message"; kill $PID; exit 1; }
kill -TERM $PID; wait $PID

# The demo group with the window; the picture once alarms have come in and the peer's light is
# green (the first sweep is 2 s after the start).
DEMO=$WORK_DIR/demo
DEDUREVAD_DEMO_PORT=$PORT3 DEDUREVAD_DEMO_PEER_PORT=$PORT4 bash "$HERE_DIR/../../../scripts/make-demo.sh" "$DEMO" >demo.out 2>&1 || { echo "FAIL: make-demo.sh"; cat demo.out; exit 1; }
PATH="$(dirname "$BINARY"):$PATH"
ZQE_LOG=$DEMO/zqe.log
export PATH ZQE_LOG
(cd "$DEMO/peer/run" && exec "$BINARY" --headless --windows-dir ../windows --drive-root ../root --computer-name DEMOPEER) >peer.out 2>&1 &
PEER=$!
"$ZQSIM" --port "$PORT3" --watch-dir "$DEMO/root/zqt/dedurevad" --db-dir "$DEMO/root/zqt/log" --interval 2 --start-delay 1 >zqsim.out 2>&1 &
SIM=$!
(cd "$DEMO/run" && exec "$BINARY" --windows-dir ../windows --drive-root ../root --computer-name DEMOMAIN) 2>demo.err &
PID=$!
stop_demo() { kill $SIM $PEER 2>/dev/null; wait $SIM $PEER 2>/dev/null; }
wait_title "$TITLE" || { echo "FAIL: no demo window"; cat demo.err; kill $PID; stop_demo; exit 1; }
sleep 9
GEOMETRY=$(xwininfo -name "$TITLE")
value() { echo "$GEOMETRY" | sed -n "s/^ *$1: *\([0-9-]*\).*/\1/p"; }
X=$(value "Absolute upper-left X"); Y=$(value "Absolute upper-left Y")
W=$(value "Width"); H=$(value "Height")
/usr/bin/python3 "$HERE_DIR/xwd_to_png.py" "$WORK_DIR/fb/Xvfb_screen0" "$SHOTS_DIR/demo_main_window.png" "$X" "$Y" "$W" "$H" || { echo "FAIL: no picture of the demo window"; kill $PID; stop_demo; exit 1; }
if ! grep -Eq 'master alarm started [0-9]{2}\.[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},' zqsim.out; then
  echo "FAIL: zqsim's alarm dates are not in the short form"; cat zqsim.out; kill $PID; stop_demo; exit 1
fi
kill -TERM $PID
wait $PID
code=$?
stop_demo
if [ $code -ne 0 ]; then echo "FAIL: SIGTERM ended the demo window with $code"; cat demo.err; exit 1; fi
echo "PASS"
INNER
start_xvfb -nocursor -fbdir "$WORK/fb" || { echo "FAIL: Xvfb did not start"; exit 1; }
WORK_DIR="$WORK" PORT2="$PORT2" PORT3="$PORT3" PORT4="$PORT4" HERE_DIR="$HERE" ZQSIM="$ZQSIM" \
  SHOTS_DIR="$SHOTS" sh "$WORK/inner.sh" "$BINARY"
code=$?
stop_xvfb
exit $code
