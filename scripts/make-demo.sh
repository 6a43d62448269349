#!/usr/bin/env bash
# Lays out a ready-made demo group under the folder given (default ./demo), each part only when
# it is not there yet:
#   windows/        the main controller's Windows directory: dedurevad.ini (the peer as watched
#                   host 1 and server 2), zqalarm.ini, zqt.ini, zqaconf.ini
#   root/           its drive root: the watched directory zqt/dedurevad, result tables in zqt/log
#   run/log/        the directory the main controller runs in, with its event log directory
#   peer/windows/   the same for the second controller, the watched peer DEMOPEER
#   peer/root/, peer/run/log/
# Ports: DEDUREVAD_DEMO_PORT (main, 4010) and DEDUREVAD_DEMO_PEER_PORT (peer, 4011).
# The main controller's computer name is DEDUREVAD_DEMO_NAME (default DEMOMAIN).
set -euo pipefail
demo=${1:-demo}
name=${DEDUREVAD_DEMO_NAME:-DEMOMAIN}
port=${DEDUREVAD_DEMO_PORT:-4010}
peer_name=DEMOPEER
peer_port=${DEDUREVAD_DEMO_PEER_PORT:-4011}

# ini_lines <file> <line>...: writes the lines with CR LF, as the alarm server's tools do.
ini_lines() {
  local file=$1
  shift
  printf '%s\r\n' "$@" >"$file"
}

# alarm_server_files <windows dir> <port> <drive root>: the alarm server's own INI files, and
# its alarm table vm001.dbf (record k + 1 is alarm k; code "91" in T02 offers it, T33 names it)
# for alarms 10 to 60, from which the settings page offers the watchdog alarm.
alarm_server_files() {
  ini_lines "$1/zqalarm.ini" '[zqaredundant]' 'Mode=3' 'Active=1' 'FirstAlarm=10' \
    'LastAlarm=9999' "MasterPort=$2" 'MaxSocketConnectionRetries=5' 'MasterIP=127.0.0.1' '' \
    '[config]' 'FirstAlarmKey=10' 'LastAlarmKey=60'
  ini_lines "$1/zqt.ini" '[SETTINGS]' 'ResolveHosts=0'
  ini_lines "$1/zqaconf.ini" '[Config]' 'Vm001Path=\db1\'
  /usr/bin/python3 - "$3/db1/vm001.dbf" <<'PY' || echo "(no vm001.dbf: python3-dbf missing)"
import sys
import dbf
names = {11: 'Fire hall A', 12: 'Fire hall B', 20: 'Lift emergency call', 31: 'Boiler room',
         42: 'Server room temperature', 50: 'Watchdog: server of the group lost'}
table = dbf.Table(sys.argv[1], 'T02 C(2); T33 C(40)', dbf_type='db3')
table.open(dbf.READ_WRITE)
for k in range(0, 61):
    table.append(('91', names[k]) if k in names else ('00', ''))
table.close()
PY
}

# controller <dir> <own name> <own port> <own location> <other name> <other port> <other
# location>: one controller's folders and settings; the other controller is its watched host 1
# and its server 2.
controller() {
  local dir=$1 own=$2 own_port=$3 location=$4 other=$5 other_port=$6 other_location=$7
  [ -f "$dir/windows/dedurevad.ini" ] && return 0
  mkdir -p "$dir/windows" "$dir/root/zqt/dedurevad" "$dir/root/zqt/log" "$dir/root/db1" \
    "$dir/run/log"
  # MaxAlarmDbChecks 3: an alarm without a result table is given up after about 30 s.
  # WDogIntervalMin 1: the other controller is polled 2 s after the start, then every minute.
  ini_lines "$dir/windows/dedurevad.ini" \
    "; Settings of the Master / Slave Controller $own (demo group)." \
    '[Config]' 'WatchTimeout=4' "SocketPort=$own_port" 'SlaveTimeout=10' 'WDogIntervalMin=1' \
    'WriteExtendedLog=0' 'MaxAlarmDbChecks=3' 'StartWdogAlrOnLossCnt=3' '' \
    "[WDog_$own]" 'WaitMinAfterAlarm=60' 'WatchDogAlarm=50' \
    'HostIp1=127.0.0.1' "HostName1=$other" "HostPort1=$other_port" '' \
    '[Server1]' "ServerName=$own" "ServerLocation=$location" 'ServerIP=127.0.0.1' \
    "ServerPort=$own_port" '' \
    '[Server2]' "ServerName=$other" "ServerLocation=$other_location" \
    'ServerIP=127.0.0.1' "ServerPort=$other_port"
  alarm_server_files "$dir/windows" "$other_port" "$dir/root"
  echo "Demo controller $own laid out in $dir"
}

main_room="Demo room, first rack"
peer_room="Demo room, second rack"
controller "$demo" "$name" "$port" "$main_room" "$peer_name" "$peer_port" "$peer_room"
controller "$demo/peer" "$peer_name" "$peer_port" "$peer_room" "$name" "$port" "$main_room"
