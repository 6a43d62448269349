# Soak test: one real controller under a steady load of slave conversations, master-alarm and
# slave-alarm files, result tables, remote alarm starts and watchdog requests, while a second
# controller polls it sweep after sweep. Fails on any refused connection or poll, any question
# not answered by the rules, any zombie left by the starter, anything lost, and memory or
# descriptors that grow; prints the figures.
#
# usage: /usr/bin/python3 soak.py <dedurevad program> <operations> [work dir]
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

NAME_A, NAME_B = 'SOAKA', 'SOAKB'
MAX_DB_CHECKS = 2       # an alarm without a result table is given up after about 20 s
IN_FLIGHT = 4           # master alarms open at once: far fewer than the 33 table slots
ASK_EVERY = 2.0         # seconds between two questions about one open alarm
SETTLE_LIMIT = 10 * MAX_DB_CHECKS + 40
RSS_SLACK_KB = 2048
FD_SLACK = 2

# date, time, number, source, message; the message may carry a raw request with its CRs.
LOG_LINE = re.compile(r'^\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d, -?\d+, [^\n]*, [^\n]*$')
INI_LINE = re.compile(r'^(|;.*|\[[^\]\r\n]+\]|[^=\[;\r\n][^=\r\n]*=[^\r\n]*)$')


class Failures:
    def __init__(self):
        self.items = []

    def add(self, text):
        if len(self.items) < 50:
            print('FAIL: ' + text, flush=True)
        self.items.append(text)


FAIL = Failures()


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def write_crlf(path, lines):
    with open(path, 'wb') as f:
        f.write(''.join(line + '\r\n' for line in lines).encode())


def exchange(port, text, limit=30.0):
    """One request on one connection, with a single connection attempt: text and NUL in one
    send, one read of at most 512 bytes. Returns the reply text (up to its NUL), '' when the
    controller closed without a reply, or None when the connection was refused or nothing came
    within the limit."""
    s = socket.socket()
    s.settimeout(limit)
    try:
        s.connect(('127.0.0.1', port))
    except OSError:
        s.close()
        return None
    try:
        s.sendall(text.encode() + b'\0')
        data = s.recv(512)
        return data.split(b'\0', 1)[0].decode(errors='replace')
    except OSError:
        return None
    finally:
        s.close()


def zombies_of(pid):
    """The children of pid that have ended but were not reaped."""
    found = []
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % name) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        if fields[0] == 'Z' and int(fields[1]) == pid:
            found.append(int(name))
    return found


def proc_figures(pid):
    rss = 0
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmRSS:'):
                rss = int(line.split()[1])
    return rss, len(os.listdir('/proc/%d/fd' % pid))


class Controller:
    def __init__(self, program, top, name, port, peer_name, peer_port, max_checks=MAX_DB_CHECKS):
        self.dir, self.name, self.port = top, name, port
        for sub in ('W', 'R/zqt/dedurevad', 'R/zqt/log', 'run/log', 'stage'):
            os.makedirs(os.path.join(top, sub), exist_ok=True)
        write_crlf(os.path.join(top, 'W/dedurevad.ini'), [
            '; soak test controller ' + name, '[Config]', 'WatchTimeout=4',
            'SocketPort=%d' % port, 'SlaveTimeout=10', 'WDogIntervalMin=1',
            'WriteExtendedLog=1', 'MaxAlarmDbChecks=%d' % max_checks, '',
            '[WDog_%s]' % name, 'HostIp1=127.0.0.1', 'HostName1=' + peer_name,
            'HostPort1=%d' % peer_port, '', '[Server1]', 'ServerName=' + peer_name,
            'ServerIP=127.0.0.1', 'ServerPort=%d' % peer_port])
        env = dict(os.environ, PATH=os.path.dirname(program) + ':' + os.environ.get('PATH', ''),
                   ZQE_LOG=os.path.join(top, 'zqe.log'), TZ=os.environ.get('TZ', 'UTC'))
        self.out = open(os.path.join(top, 'output.txt'), 'wb')
        self.proc = subprocess.Popen(
            [program, '--headless', '--windows-dir', os.path.join(top, 'W'), '--drive-root',
             os.path.join(top, 'R'), '--computer-name', name],
            cwd=os.path.join(top, 'run'), env=env, stdout=self.out, stderr=subprocess.STDOUT)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def sweep_without_pause(self):
        """From the next wait on, the watchdog sweeps follow each other without a pause: the
        running watchdog reads WDogIntervalMin 0 (call it before the first sweep has ended)."""
        path = self.path('W/dedurevad.ini')
        text = open(path, 'rb').read().replace(b'WDogIntervalMin=1', b'WDogIntervalMin=0')
        open(path, 'wb').write(text)
        self.proc.send_signal(signal.SIGHUP)

    def wait_started(self, limit=15.0):
        until = time.monotonic() + limit
        while time.monotonic() < until:
            if b'Start of Master / Slave Controller' in self.log_text():
                return True
            time.sleep(0.05)
        return False

    def wait_listening(self, limit=15.0):
        until = time.monotonic() + limit
        while time.monotonic() < until:
            if exchange(self.port, '0\rwatchdog\rSOAKPROBE', limit=1.0) == 'OK\r' + self.name:
                return True
            time.sleep(0.2)
        return False

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return -1
        finally:
            self.out.close()

    def log_text(self):
        logdir = self.path('run/log')
        return b''.join(open(os.path.join(logdir, n), 'rb').read()
                        for n in sorted(os.listdir(logdir)))


class Alarm:
    def __init__(self, key, ref, outcome, file):
        self.key, self.ref, self.outcome, self.file = key, ref, outcome, file
        self.asked = self.table = self.settled = self.reported = False
        self.answer = ''
        self.next_ask = 0.0
        self.dropped_at = time.monotonic()


class Soak:
    OUTCOMES = ('success', 'failure', 'nodb')

    def __init__(self, ctl, operations):
        self.ctl, self.target = ctl, operations
        self.ops = 0
        self.counts = {}
        self.alarms = []
        self.next_ref = int(time.time())
        self.serial = 0
        self.master_files = self.slave_files = self.starts = 0
        self.background = 0
        self.stage = ctl.path('stage')

    def count(self, kind):
        self.counts[kind] = self.counts.get(kind, 0) + 1
        self.ops += 1

    def new_ref(self):
        # The start time of the alarm, as the alarm server gives it; never the same twice.
        self.next_ref = max(self.next_ref + 1, int(time.time()))
        return '%08x' % self.next_ref

    def drop_file(self, key, ref, type_, status):
        self.serial += 1
        name = '%s-%d-%d.zqm' % (ref, type_, self.serial)
        tmp = os.path.join(self.stage, name + '.tmp')
        write_crlf(tmp, ['[Alarm]', 'AlarmKey=%d' % key, 'AlarmName=Soak alarm %d' % key,
                         'AlarmDate=' + time.strftime('%d.%m %H:%M:%S'), 'AlarmRef=' + ref,
                         'Type=%d' % type_, 'Status=%d' % status])
        final = self.ctl.path('R/zqt/dedurevad', name)
        os.rename(tmp, final)
        return final

    def wait_gone(self, path, limit=20.0):
        until = time.monotonic() + limit
        while os.path.exists(path):
            if time.monotonic() > until:
                FAIL.add('file %s not taken by the controller within %.0f s' % (path, limit))
                return False
            time.sleep(0.05)
        return True

    def write_table(self, alarm):
        import dbf
        rows = [('INT', 0)] if alarm.outcome == 'success' else [('EXT', 3), ('GSM', 3)]
        tmp = os.path.join(self.stage, 't' + alarm.ref + '.dbf')
        table = dbf.Table(tmp, 'TY1 C(3); STATUS N(3,0)', dbf_type='db3')
        table.open(dbf.READ_WRITE)
        for row in rows:
            table.append(row)
        table.close()
        os.rename(tmp, self.ctl.path('R/zqt/log', alarm.ref + '.dbf'))

    def ask(self, kind, text, expected):
        """A question whose reply must be one of expected (texts, or a compiled pattern)."""
        reply = exchange(self.ctl.port, text)
        self.count(kind)
        ok = reply is not None and (
            expected.match(reply) if hasattr(expected, 'match') else reply in expected)
        if not ok:
            FAIL.add('%s %r answered %r, expected %r' % (kind, text, reply, expected))
        return reply

    # One step of the open alarms, or None when none of them has anything to do now.
    def alarm_step(self):
        now = time.monotonic()
        for a in self.alarms:
            if not a.asked:
                if os.path.exists(a.file):
                    if now - a.dropped_at > 20:
                        FAIL.add('file %s not taken by the controller within 20 s' % a.file)
                        a.asked = a.settled = a.reported = True
                    continue
                a.asked = True
                a.next_ask = now + ASK_EVERY
                self.ask('first question', '%d\rX\rQUERY' % a.key, ['WAIT\r' + a.ref])
                return True
            if not a.table and a.outcome != 'nodb':
                a.table = True
                self.write_table(a)
                self.counts['result tables'] = self.counts.get('result tables', 0) + 1
                return True
            if not a.settled and now >= a.next_ask:
                final = 'OK\r' + a.ref if a.outcome == 'success' else 'KO\r' + a.ref
                reply = self.ask('question with reference', '%d\r%s\rQUERY' % (a.key, a.ref),
                                 ['WAIT\r' + a.ref, final])
                a.next_ask = time.monotonic() + ASK_EVERY
                if reply == final:
                    a.settled, a.answer = True, reply
                elif now - a.dropped_at > SETTLE_LIMIT:
                    FAIL.add('alarm %d ref %s not settled after %d s' % (a.key, a.ref,
                                                                         SETTLE_LIMIT))
                    a.settled = a.reported = True
                return True
            if a.settled and not a.reported:
                a.reported = True
                word = 'CANCELED' if a.answer.startswith('OK') else 'STARTED'
                # A report is recorded without an answer: the controller just closes.
                self.ask('report', '%d\r%s\r%s' % (a.key, a.ref, word), [''])
                return True
        return None

    def new_master_alarm(self):
        key = 1000 + self.master_files % 8000
        ref = self.new_ref()
        outcome = self.OUTCOMES[self.master_files % 3]
        file = self.drop_file(key, ref, 0, 0)
        self.master_files += 1
        self.count('master-alarm files')
        self.alarms.append(Alarm(key, ref, outcome, file))

    def background_step(self):
        # Per seven steps: two watchdog requests, one unknown alarm, two reports for unknown
        # references, one slave alarm (two files), one remote alarm start.
        kind = (0, 1, 2, 0, 3, 2, 4)[self.background % 7]
        self.background += 1
        if kind == 0:
            self.ask('watchdog request', '0\rwatchdog\rPEER', ['OK\r' + self.ctl.name])
        elif kind == 1:
            key = 10000 + self.background
            self.ask('unknown alarm question', '%d\rX\rQUERY' % key, re.compile(r'^NR\r'))
        elif kind == 2:
            self.ask('report for an unknown reference', '77\rzz%06x\rSTARTED' % self.background,
                     ['KO\r0'])
        elif kind == 4:
            self.ask('remote alarm start', '%d\rstartalarm\rx' % (100 + self.background), [''])
            self.starts += 1
        else:
            ref = self.new_ref()
            for status in (10, 11 + 2 * (self.slave_files % 2)):
                path = self.drop_file(9000, ref, 2, status)
                self.slave_files += 1
                self.count('slave-alarm files')
                self.wait_gone(path)

    def run(self, sample_start):
        while self.ops < self.target:
            self.alarms = [a for a in self.alarms if not a.reported]
            if len(self.alarms) < IN_FLIGHT and self.master_files * 6 <= self.ops:
                self.new_master_alarm()
            elif self.alarm_step() is None:
                self.background_step()
            if sample_start is not None and self.ops >= self.target // 10:
                sample_start()
                sample_start = None
        # Drain: every open alarm is settled and reported.
        until = time.monotonic() + SETTLE_LIMIT + 30
        while any(not a.reported for a in self.alarms) and time.monotonic() < until:
            if self.alarm_step() is None:
                time.sleep(0.2)
        for a in self.alarms:
            if not a.reported:
                FAIL.add('alarm %d ref %s left open at the end' % (a.key, a.ref))


def check_log(ctl, what):
    text = ctl.log_text()
    if text and not text.endswith(b'\r\n'):
        FAIL.add('%s event log does not end with CR LF' % what)
    lines = text.split(b'\r\n')[:-1] if text else []
    bad = [l for l in lines if not LOG_LINE.match(l.decode('latin-1'))]
    for l in bad[:5]:
        FAIL.add('%s event log line not whole: %r' % (what, l))
    return [l.decode('latin-1') for l in lines], len(bad)


def check_ini(path):
    if not os.path.exists(path):
        return 0
    data = open(path, 'rb').read()
    lines = data.replace(b'\r\n', b'\n').split(b'\n')
    if lines and lines[-1] == b'':
        lines.pop()
    bad = [l for l in lines if not INI_LINE.match(l.decode('latin-1'))]
    for l in bad[:5]:
        FAIL.add('%s: malformed line %r' % (path, l))
    return len(lines)


def main():
    program, operations = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    keep = len(sys.argv) > 3
    top = sys.argv[3] if keep else tempfile.mkdtemp(prefix='dedurevad-soak-')
    try:
        import dbf  # noqa: F401
    except ImportError:
        print('python3-dbf is missing: install it (scripts/setup-debian.sh)')
        return 1
    port_a, port_b = free_port(), free_port()
    while port_b == port_a:
        port_b = free_port()
    started = time.monotonic()
    zombies = []
    a = Controller(program, os.path.join(top, 'a'), NAME_A, port_a, NAME_B, port_b)
    b = Controller(program, os.path.join(top, 'b'), NAME_B, port_b, NAME_A, port_a)
    try:
        if b.wait_started():
            b.sweep_without_pause()
        if not (a.wait_listening() and b.wait_listening()):
            FAIL.add('the controllers did not answer on ports %d and %d' % (port_a, port_b))
            return 1
        figures = {'start': proc_figures(a.proc.pid)}
        soak = Soak(a, operations)
        soak.run(lambda: figures.__setitem__('start', proc_figures(a.proc.pid)))
        time.sleep(1.0)
        # Every starter has ended by now and must have been reaped.
        until = time.monotonic() + 5
        while zombies_of(a.proc.pid) and time.monotonic() < until:
            time.sleep(0.1)
        zombies = zombies_of(a.proc.pid)
        if zombies:
            FAIL.add('%d zombie children of %s: %s' % (len(zombies), NAME_A, zombies[:5]))
        leftovers = [n for n in os.listdir(a.path('R/zqt/dedurevad'))]
        if leftovers:
            FAIL.add('files left in the watched directory: %s' % leftovers[:5])
        figures['end'] = proc_figures(a.proc.pid)
        if a.proc.poll() is not None or b.proc.poll() is not None:
            FAIL.add('a controller ended during the soak')
    finally:
        # The polling peer first: it would find the other one gone.
        code_b, code_a = b.stop(), a.stop()
    elapsed = time.monotonic() - started
    if code_a != 0 or code_b != 0:
        FAIL.add('controllers ended with %s and %s on SIGTERM, not 0' % (code_a, code_b))

    lines_a, bad_a = check_log(a, NAME_A)
    lines_b, bad_b = check_log(b, NAME_B)
    masters = sum(1 for l in lines_a if l.endswith(', New master alarm found'))
    slaves = sum(1 for l in lines_a if l.endswith(', New alarm from slave 2 found'))
    if masters != soak.master_files:
        FAIL.add('%d master-alarm files dropped, %d logged as found' % (soak.master_files, masters))
    if slaves != soak.slave_files:
        FAIL.add('%d slave-alarm files dropped, %d logged as found' % (soak.slave_files, slaves))
    acknowledged = sum(1 for l in lines_b if 'Watchdog acknowledged by host 127.0.0.1 (%s)' % NAME_A
                       in l)
    refused = sum(1 for l in lines_b if 'Failed to connect' in l)
    if acknowledged < 10:
        FAIL.add('the polling controller %s had its watchdog acknowledged only %d times' %
                 (NAME_B, acknowledged))
    # Every poll connects at its first attempt and is answered.
    for l in lines_b:
        if ('not acknowledged' in l or 'Failed to' in l or 'Read failed' in l) and \
                not l.endswith(', Start of Master / Slave Controller'):
            FAIL.add('%s: %s' % (NAME_B, l))
    for l in lines_a:
        if 'Wait for connection failed' in l or 'Failed to start' in l:
            FAIL.add('%s: %s' % (NAME_A, l))
    starts_run = 0
    if os.path.exists(a.path('zqe.log')):
        starts_run = sum(1 for _ in open(a.path('zqe.log'), 'rb'))
    if starts_run != soak.starts:
        FAIL.add('%d remote alarm starts asked, %d starter calls' % (soak.starts, starts_run))
    ini_lines = 0
    for c in (a, b):
        for name in ('dedurevad.ini', 'zqt.ini', 'zqalarm.ini'):
            ini_lines += check_ini(c.path('W', name))

    rss0, fd0 = figures['start']
    rss1, fd1 = figures['end']
    if rss1 > rss0 + RSS_SLACK_KB:
        FAIL.add('resident memory grew from %d kB to %d kB' % (rss0, rss1))
    if fd1 > fd0 + FD_SLACK:
        FAIL.add('open descriptors grew from %d to %d' % (fd0, fd1))

    print('soak figures (%d operations in %.0f s):' % (soak.ops, elapsed))
    for kind in sorted(soak.counts):
        print('  %-34s %d' % (kind, soak.counts[kind]))
    print('  %-34s %d lines (%d not whole), %s: %d lines (%d not whole)' %
          ('event log ' + NAME_A + ':', len(lines_a), bad_a, NAME_B, len(lines_b), bad_b))
    print('  %-34s %d acknowledged, %d connection lines failed' %
          ('watchdog polls of ' + NAME_B + ':', acknowledged, refused))
    print('  %-34s %d asked, %d run, %d zombies' %
          ('remote alarm starts:', soak.starts, starts_run, len(zombies)))
    print('  %-34s %d lines checked' % ('INI files:', ini_lines))
    print('  %-34s %d kB -> %d kB (%+d kB)' % ('VmRSS of ' + NAME_A + ':', rss0, rss1, rss1 - rss0))
    print('  %-34s %d -> %d' % ('open descriptors of ' + NAME_A + ':', fd0, fd1))
    if not keep:
        shutil.rmtree(top, ignore_errors=True)
    if FAIL.items:
        print('soak: %d failures' % len(FAIL.items))
        return 1
    print('soak: all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
