#!/usr/bin/env bash
# Lays out a ready-made demo configuration under the folder given (default ./demo), unless one
# is there already:
#   windows/   the Windows directory with dedurevad.ini, zqalarm.ini, zqt.ini, zqaconf.ini
#   root/      the drive root, with the watched directory zqt/dedurevad and zqt/log
#   run/log/   the directory the controller runs in, with its event log directory
set -euo pipefail
demo=${1:-demo}
[ -f "$demo/windows/dedurevad.ini" ] && exit 0
mkdir -p "$demo/windows" "$demo/root/zqt/dedurevad" "$demo/root/zqt/log" "$demo/run/log"
host=$(hostname | cut -d. -f1 | tr '[:lower:]' '[:upper:]')
port=${DEDUREVAD_DEMO_PORT:-4010}

printf '%s\r\n' \
  '; Settings of the Master / Slave Controller (demo).' \
  '[Config]' \
  'WatchTimeout=4' \
  "SocketPort=$port" \
  'SlaveTimeout=10' \
  'WDogIntervalMin=1' \
  'WriteExtendedLog=1' \
  'MaxAlarmDbChecks=10' \
  '' \
  "[WDog_$host]" \
  'WaitMinAfterAlarm=60' \
  'WatchDogAlarm=7099' \
  'HostIp1=127.0.0.1' \
  "HostName1=$host" \
  "HostPort1=$port" \
  '' \
  '[Server1]' \
  "ServerName=$host" \
  'ServerLocation=Demo room' \
  'ServerIP=127.0.0.1' \
  "ServerPort=$port" \
  > "$demo/windows/dedurevad.ini"
printf '%s\r\n' '[zqaredundant]' 'Mode=3' 'Active=1' 'FirstAlarm=10' 'LastAlarm=9999' \
  "MasterPort=$port" 'MaxSocketConnectionRetries=5' 'MasterIP=127.0.0.1' '' \
  '[config]' 'FirstAlarmKey=10' 'LastAlarmKey=9999' > "$demo/windows/zqalarm.ini"
printf '%s\r\n' '[SETTINGS]' 'ResolveHosts=0' > "$demo/windows/zqt.ini"
printf '%s\r\n' '[Config]' 'Vm001Path=\db1\' > "$demo/windows/zqaconf.ini"
mkdir -p "$demo/root/db1"
echo "Demo configuration laid out in $demo"
