# A second dBase writer for the two-writer tests: python3-dbf changes a table (fields TAG, NUM)
# while holding fcntl byte locks where Clipper and Harbour programs lock, 1000000000 for the
# header (appends) and 1000000000 + record number for a record, as other dBase programs on
# Linux do. The locks are the process's own (lockf), the kind those programs take; since closing
# any descriptor of the file ends them, each table object is made (which opens and closes the
# file) before the lock is taken, and closed only after its change is written.
import fcntl
import os
import sys
import time

import dbf

LOCK_BASE = 1000000000


def lock(fd, offset, wait=True):
    fcntl.lockf(fd, fcntl.LOCK_EX | (0 if wait else fcntl.LOCK_NB), 1, offset, os.SEEK_SET)


def unlock(fd, offset):
    fcntl.lockf(fd, fcntl.LOCK_UN, 1, offset, os.SEEK_SET)


def set_tag(table, recno, value):
    table.open(dbf.READ_WRITE)  # reads the header afresh
    with table[recno - 1] as record:
        record.tag = value
    table.close()  # writes the change, then closes (which also ends the lock)


def append(path, tag, count):
    fd = os.open(path, os.O_RDWR)
    for i in range(count):
        table = dbf.Table(path)
        lock(fd, LOCK_BASE)
        table.open(dbf.READ_WRITE)  # reads the record count afresh
        table.append((tag, i))
        table.close()
        unlock(fd, LOCK_BASE)
    os.close(fd)


def change(path, recno, value):
    table = dbf.Table(path)
    fd = os.open(path, os.O_RDWR)
    lock(fd, LOCK_BASE + recno)
    set_tag(table, recno, value)
    os.close(fd)


def hold(path, recno, value, ms, ready):
    # Locks the record, says so through the ready file, and changes it before letting go.
    table = dbf.Table(path)
    fd = os.open(path, os.O_RDWR)
    lock(fd, LOCK_BASE + recno)
    open(ready, 'w').close()
    time.sleep(ms / 1000.0)
    set_tag(table, recno, value)
    os.close(fd)


def trylock(path, recno):
    fd = os.open(path, os.O_RDWR)
    try:
        lock(fd, LOCK_BASE + recno, wait=False)
    except OSError:
        return 3
    return 0


if __name__ == '__main__':
    command, path = sys.argv[1], sys.argv[2]
    args = sys.argv[3:]
    if command == 'append':
        append(path, args[0], int(args[1]))
    elif command == 'change':
        change(path, int(args[0]), args[1])
    elif command == 'hold':
        hold(path, int(args[0]), args[1], int(args[2]), args[3])
    elif command == 'trylock':
        sys.exit(trylock(path, int(args[0])))
    else:
        sys.exit(2)
