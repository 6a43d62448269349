# Cuts a rectangle out of an X window dump (XWD, as Xvfb keeps its screen with -fbdir) and saves
# it as PNG, with the Python standard library alone. Exit 1 when the picture is one plain colour
# (nothing drawn), 2 on a file it cannot read.
#
# usage: /usr/bin/python3 xwd_to_png.py <screen.xwd> <out.png> [x y width height]
import struct
import sys
import zlib

HEADER_FIELDS = 25


def read_header(data):
    for order in ('>', '<'):
        fields = struct.unpack(order + '%dI' % HEADER_FIELDS, data[:4 * HEADER_FIELDS])
        if fields[1] == 7 and 4 * HEADER_FIELDS <= fields[0] < 4096:  # XWD version 7
            return order, fields
    raise ValueError('not an XWD file of version 7')


def shift_of(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift, mask


def main():
    if len(sys.argv) not in (3, 7):
        print(__doc__ or 'usage: xwd_to_png.py screen.xwd out.png [x y width height]')
        return 2
    data = open(sys.argv[1], 'rb').read()
    try:
        order, h = read_header(data)
    except (ValueError, struct.error) as e:
        print('xwd_to_png: %s: %s' % (sys.argv[1], e))
        return 2
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bits_per_pixel, bytes_per_line = h[7], h[11], h[12]
    masks = [shift_of(m) for m in (h[14], h[15], h[16])]
    ncolors = h[19]
    if bits_per_pixel not in (24, 32):
        print('xwd_to_png: %d bits per pixel not handled' % bits_per_pixel)
        return 2
    pixels = data[header_size + 12 * ncolors:]
    x0, y0, w, hh = 0, 0, width, height
    if len(sys.argv) == 7:
        x0, y0, w, hh = (int(v) for v in sys.argv[3:7])
        x0, y0 = max(0, x0), max(0, y0)
        w, hh = min(w, width - x0), min(hh, height - y0)
    step = bits_per_pixel // 8
    pixel_order = 'little' if byte_order == 0 else 'big'
    rows = []
    colours = set()
    for y in range(y0, y0 + hh):
        row = bytearray([0])  # filter type None
        line = pixels[y * bytes_per_line:(y + 1) * bytes_per_line]
        for x in range(x0, x0 + w):
            value = int.from_bytes(line[x * step:(x + 1) * step], pixel_order)
            rgb = bytes(((value >> s) & m) * 255 // m if m else 0 for s, m in masks)
            row += rgb
            if len(colours) < 2:
                colours.add(rgb)
        rows.append(bytes(row))

    def chunk(kind, body):
        crc = zlib.crc32(kind + body) & 0xffffffff
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', crc)

    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', w, hh, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(b''.join(rows), 9))
    png += chunk(b'IEND', b'')
    with open(sys.argv[2], 'wb') as out:
        out.write(png)
    print('%s: %dx%d' % (sys.argv[2], w, hh))
    return 0 if len(colours) > 1 else 1


if __name__ == '__main__':
    sys.exit(main())
