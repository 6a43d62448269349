# Independent dBase readers and writers for the table tests: Debian's python3-dbf writes
# tables, python3-dbfread reads them back as typed values, one line per record.
import datetime
import sys

FIELDS = 'NAME C(10); QTY N(5,0); PRICE F(8,2); FLAG L; DAY D'
ROWS = [
    ('Alpha', 42, 3.25, True, datetime.date(2024, 3, 1)),
    ('Beta', -7, 0.5, False, None),
    ('  lead', 0, -12.75, True, datetime.date(1999, 12, 31)),
    ('', 99999, 12345.67, False, datetime.date(2000, 2, 29)),
]


def write(path, rows, deleted):
    import dbf
    table = dbf.Table(path, FIELDS, dbf_type='db3')
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    for index in deleted:
        dbf.delete(table[index])
    table.close()


def text(value):
    if value is None:
        return 'None'
    if isinstance(value, datetime.date):
        return value.isoformat()
    if isinstance(value, float):
        return repr(value)
    return str(value)


def read(path):
    import dbfread
    table = dbfread.DBF(path, load=True, char_decode_errors='replace')
    print('fields ' + ' '.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count)
                               for f in table.fields))
    for mark, records in ((' ', table.records), ('*', table.deleted)):
        for record in records:
            print(mark + '|'.join(text(v) for v in record.values()))


if __name__ == '__main__':
    command, path = sys.argv[1], sys.argv[2]
    if command == 'write':
        write(path, ROWS, [1, 3])
    elif command == 'write-empty':
        write(path, [], [])
    elif command == 'result':
        # A result table of the alarm server: one record per "TY1:STATUS" argument.
        import dbf
        table = dbf.Table(path, 'TY1 C(3); STATUS N(4,0); NAME C(20)', dbf_type='db3')
        table.open(dbf.READ_WRITE)
        for arg in sys.argv[3:]:
            ty1, status = arg.split(':')
            table.append((ty1, int(status), 'someone'))
        table.close()
    elif command == 'read':
        read(path)
    else:
        sys.exit(2)
