# The simulated alarm server of the demo against the real controller: three master alarms (one
# of each outcome), a slave alarm and an unknown alarm end as the controller's rules say, and
# zqsim stops by itself after --count and at once on SIGTERM.
#
# usage: /usr/bin/python3 zqsim_test.py <dedurevad program> <zqsim program>
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak import Controller, check_log, free_port, FAIL  # noqa: E402


def run_zqsim(zqsim, ctl, *extra):
    return [zqsim, '--port', str(ctl.port), '--watch-dir', ctl.path('R/zqt/dedurevad'),
            '--db-dir', ctl.path('R/zqt/log')] + list(extra)


def main():
    program, zqsim = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    top = tempfile.mkdtemp(prefix='dedurevad-zqsim-')
    # Two checks: the alarm without a result table is given up within about 20 s.
    ctl = Controller(program, os.path.join(top, 'a'), 'SIMTEST', free_port(), 'NOBODY',
                     free_port(), max_checks=2)
    try:
        if not ctl.wait_listening():
            FAIL.add('the controller does not answer')
            return 1
        started = time.monotonic()
        done = subprocess.run(run_zqsim(zqsim, ctl, '--count', '3', '--interval', '2',
                                        '--seed', '7', '--result-delay', '0', '--ask-every', '1'),
                              capture_output=True, text=True, timeout=240)
        print(done.stdout, end='')
        print('zqsim ended with %d after %.0f s' % (done.returncode, time.monotonic() - started))
        if done.returncode != 0:
            FAIL.add('zqsim --count 3 ended with %d: %s' % (done.returncode, done.stderr))
        if '3 master alarms as expected, 0 answered otherwise, 0 unfinished' not in done.stdout:
            FAIL.add('zqsim did not see all three master alarms end as expected')
        if 'unknown alarms answered NR, 0 otherwise' not in done.stdout:
            FAIL.add('zqsim did not report the unknown alarm answered NR')
        time.sleep(0.5)
        leftovers = os.listdir(ctl.path('R/zqt/dedurevad'))
        if leftovers:
            FAIL.add('files left in the watched directory: %s' % leftovers)

        # Until stopped: SIGTERM ends it at once (here in its start delay), with exit code 0.
        forever = subprocess.Popen(
            run_zqsim(zqsim, ctl, '--interval', '60', '--start-delay', '60'),
            stdout=subprocess.DEVNULL)
        time.sleep(1.0)
        forever.send_signal(signal.SIGTERM)
        stopped = time.monotonic()
        try:
            code = forever.wait(10)
            print('zqsim stopped %.1f s after SIGTERM, exit %d' % (time.monotonic() - stopped,
                                                                   code))
            if code != 0:
                FAIL.add('zqsim ended with %d on SIGTERM' % code)
        except subprocess.TimeoutExpired:
            forever.kill()
            forever.wait()
            FAIL.add('zqsim did not stop within 10 s of SIGTERM')
    finally:
        ctl.stop()

    lines, _ = check_log(ctl, 'SIMTEST')
    wanted = [
        (', New master alarm found', 3),
        (', Master alarm was successfull (phonetype with valid status found)', 1),
        (', ERROR: Master alarm has failed (All phonetypes have status error)', 1),
        (', ERROR: Master alarm has failed (No database)', 1),
        (', Confirmation from Slave that alarm was canceled', 1),
        (', Confirmation from Slave that alarm was started', 2),
        (', New alarm from slave 2 found', 2),
        (', ERROR: Slave alarm started, but no Master alarm received', 1),
    ]
    for ending, count in wanted:
        seen = sum(1 for line in lines if line.endswith(ending))
        if seen != count:
            FAIL.add('event log: %d lines ending %r, expected %d' % (seen, ending, count))
    shutil.rmtree(top, ignore_errors=True)
    print('zqsim test: %s' % ('%d failures' % len(FAIL.items) if FAIL.items else 'passed'))
    return 1 if FAIL.items else 0


if __name__ == '__main__':
    sys.exit(main())
