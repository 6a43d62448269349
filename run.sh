#!/usr/bin/env bash
# Sets up a Debian machine, builds dedurevad, lays out the demo group under ./demo unless it
# exists, starts the watched peer controller and the simulated alarm server in the background
# and the main controller on the demo configuration: in a window when a display is available,
# else headless. The background programs end with this script.
# Options after run.sh go to the main controller (e.g. ./run.sh --headless).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-debian.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target dedurevad zqsim

./scripts/make-demo.sh demo
top=$(pwd)
demo=$top/demo
name=${DEDUREVAD_DEMO_NAME:-DEMOMAIN}
port=${DEDUREVAD_DEMO_PORT:-4010}
peer_port=${DEDUREVAD_DEMO_PEER_PORT:-4011}
interval=${DEDUREVAD_DEMO_INTERVAL:-15}
mode=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then mode=(--headless); fi
export PATH="$top/build:$PATH"  # the controllers launch the starter zqe from here
export ZQE_LOG="$demo/zqe.log"

# port_open <port>: whether something accepts connections on 127.0.0.1:<port>.
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

for p in "$port" "$peer_port"; do
  if port_open "$p"; then
    echo "Port $p is in use (another controller or a demo still running?). Stop it first," >&2
    echo "or choose other ports with DEDUREVAD_DEMO_PORT / DEDUREVAD_DEMO_PEER_PORT." >&2
    exit 1
  fi
done

# Whatever this script started in the background ends with it.
background=()
stop_background() {
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${background[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -f "$demo/peer.pid" "$demo/zqsim.pid"
}
trap stop_background EXIT

peer_command=("$top/build/dedurevad" --headless --windows-dir "$demo/peer/windows"
  --drive-root "$demo/peer/root" --computer-name DEMOPEER)
(cd "$demo/peer/run" && exec "${peer_command[@]}") >"$demo/peer/run/output.txt" 2>&1 &
background+=($!)
echo $! >"$demo/peer.pid"
for _ in $(seq 50); do port_open "$peer_port" && break; sleep 0.1; done

"$top/build/zqsim" --port "$port" --watch-dir "$demo/root/zqt/dedurevad" \
  --db-dir "$demo/root/zqt/log" --interval "$interval" --start-delay 3 >"$demo/zqsim.log" 2>&1 &
background+=($!)
echo $! >"$demo/zqsim.pid"

cat <<TXT

Demo group of two Master / Slave Controllers and a simulated alarm server:
  main controller $name (${mode[*]:-window}), port $port
    Windows directory (INI files): $demo/windows
    drive root:                    $demo/root
    watched directory (*.zqm):     $demo/root/zqt/dedurevad
    result tables (DbPath):        $demo/root/zqt/log
    event log:                     $demo/run/log/dedurevad_$(date +%d%m).log
  watched peer DEMOPEER (headless, pid $(cat "$demo/peer.pid")), port $peer_port
    Windows directory:             $demo/peer/windows
    event log:                     $demo/peer/run/log/dedurevad_$(date +%d%m).log
  simulated alarm server zqsim (pid $(cat "$demo/zqsim.pid")): a master alarm every $interval s
    what it does:                  $demo/zqsim.log   (tail -f demo/zqsim.log)
  alarms started by the starter:   $demo/zqe.log

What to watch: within a minute the list shows alarms arriving ("Alarm (local) running"),
the slave standing by, and each one settling as successful or failed ("No database" after
about 30 s); now and then a slave alarm and an alarm the master never had. The light of
DEMOPEER turns green after the first watchdog sweep (2 s after the start).
To see it turn red, stop the peer:   kill \$(cat demo/peer.pid)
  the next sweep (within a minute) marks it "Failed to connect to server"; start it again with
  (cd demo/peer/run && ../../../build/dedurevad --headless --windows-dir ../windows \\
     --drive-root ../root --computer-name DEMOPEER &)
Stop the demo with Ctrl-C here (or the window's Exit button); the peer and zqsim stop with it.
The demo keeps its settings and logs in demo/; remove that folder to lay it out afresh.
TXT
cd "$demo/run"
"$top/build/dedurevad" "${mode[@]}" --windows-dir "$demo/windows" --drive-root "$demo/root" \
  --computer-name "$name" "$@"
