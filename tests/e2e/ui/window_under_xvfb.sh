#!/bin/sh
# Starts the real controller with its window under Xvfb: the window appears with its title, a
# second start with the same Windows directory ends with 0 without a log line, SIGTERM ends
# the first with 0; DefaultLanguage "DT" gives the German title from the module beside the
# program, and a program without its modules shows the load failure message. Prints the window
# process's resident memory.
# Usage: window_under_xvfb.sh <path of dedurevad>
set -u
BINARY=$1
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }
command -v xwininfo >/dev/null 2>&1 || { echo "xwininfo missing: skipped"; exit 77; }

WORK=$(mktemp -d /tmp/dedurevad_xvfb_XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/w" "$WORK/r/zqt" "$WORK/log"
FREE_PORT='import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
PORT=$(/usr/bin/python3 -c "$FREE_PORT")
PORT2=$(/usr/bin/python3 -c "$FREE_PORT")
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
printf '[Config]\r\nSocketPort=%s\r\nWDogIntervalMin=0\r\nDefaultLanguage=FR\r\n' "$PORT2" > w3/dedurevad.ini
alone/dedurevad --windows-dir w3 --drive-root r --computer-name ALPHA 2>alone.err &
PID=$!
wait_title "Error" || { echo "FAIL: no load failure message"; kill $PID; exit 1; }
kill -TERM $PID; wait $PID
echo "PASS"
INNER
WORK_DIR="$WORK" PORT2="$PORT2" xvfb-run -a -s "-screen 0 1280x1024x24" sh "$WORK/inner.sh" "$BINARY"
