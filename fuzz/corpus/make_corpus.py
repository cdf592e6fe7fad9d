#!/usr/bin/env python3
"""Writes the fuzzers' seed files: small valid files of every kind the decoders read.

    python3 fuzz/corpus/make_corpus.py      (rewrites fuzz/corpus/<target>/)

Every file is made here, so the seeds are ours and can be made again after a format change.
"""
import os
import shutil
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def u16(*v):
    return struct.pack('<%dH' % len(v), *v)


def i16(*v):
    return struct.pack('<%dh' % len(v), *v)


def u32(*v):
    return struct.pack('<%dI' % len(v), *v)


def i32(*v):
    return struct.pack('<%di' % len(v), *v)


# ---- pixels and DIBs

W, H = 7, 5  # odd width: row padding matters


def index(x, y, colours):
    return (x + 2 * y) % colours


def palette(n, quad=True):
    out = b''
    for i in range(n):
        b, g, r = (i * 37) & 255, (i * 91) & 255, (255 - i * 53) & 255
        out += bytes([b, g, r, 0]) if quad else bytes([b, g, r])
    return out


def rows(bits, w=W, h=H, top_down=False):
    """BI_RGB bits, bottom-up unless top_down."""
    stride = (w * bits + 31) // 32 * 4
    out = b''
    order = range(h) if top_down else range(h - 1, -1, -1)
    for y in order:
        row = bytearray(stride)
        for x in range(w):
            if bits == 1:
                row[x // 8] |= index(x, y, 2) << (7 - x % 8)
            elif bits == 4:
                row[x // 2] |= index(x, y, 16) << (0 if x % 2 else 4)
            elif bits == 8:
                row[x] = index(x, y, 200)
            elif bits == 16:
                row[2 * x:2 * x + 2] = u16(((x * 4) << 10) | ((y * 6) << 5) | (x + y))
            elif bits == 24:
                row[3 * x:3 * x + 3] = bytes([x * 30 & 255, y * 50 & 255, 200])
            elif bits == 32:
                row[4 * x:4 * x + 4] = bytes([x * 30 & 255, y * 50 & 255, 200, (40 * y + 20) & 255])
        out += bytes(row)
    return out


def info(w, h, bits, compression=0, size_image=0, colours=0, header=40):
    core = struct.pack('<IiiHHIIiiII', header, w, h, 1, bits, compression, size_image, 2835, 2835,
                       colours, 0)
    return core + bytes(header - 40)


def rle8():
    # runs, an absolute run, a delta, end of line, end of bitmap
    s = bytes([3, 1, 0, 3, 5, 6, 7, 0, 1, 2]) + bytes([0, 0])
    s += bytes([0, 2, 1, 1]) + bytes([4, 9, 0, 0])
    s += bytes([7, 4, 0, 0, 2, 8, 0, 1])
    return s


def rle4():
    s = bytes([5, 0x12, 0, 4, 0x34, 0x56, 0, 0]) + bytes([7, 0xAB, 0, 0])
    s += bytes([0, 2, 2, 1, 3, 0xCD, 0, 1])
    return s


def packed_dibs():
    """(name, header+palette, bits) for every kind of DIB the decoder reads."""
    out = []
    for bits, n in ((1, 2), (4, 16), (8, 200)):
        out.append(('pal%d' % bits, info(W, H, bits, colours=n) + palette(n), rows(bits)))
    out.append(('rgb16', info(W, H, 16), rows(16)))
    out.append(('rgb24', info(W, H, 24), rows(24)))
    out.append(('rgb32', info(W, H, 32), rows(32)))
    out.append(('topdown24', info(W, -H, 24), rows(24, top_down=True)))
    out.append(('bitfields565', info(W, H, 16, 3) + u32(0xF800, 0x07E0, 0x001F), rows(16)))
    v5 = struct.pack('<IiiHHIIiiII', 124, W, H, 1, 32, 3, 0, 2835, 2835, 0, 0)
    v5 += u32(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0x73524742) + bytes(124 - 60)
    out.append(('v5alpha32', v5, rows(32)))
    v4 = struct.pack('<IiiHHIIiiII', 108, W, H, 1, 8, 0, 0, 2835, 2835, 16, 0) + bytes(108 - 40)
    out.append(('v4pal8', v4 + palette(16), rows(8)))
    r8 = rle8()
    out.append(('rle8', info(W, H, 8, 1, len(r8), 10) + palette(10), r8))
    r4 = rle4()
    out.append(('rle4', info(W, H, 4, 2, len(r4), 16) + palette(16), r4))
    core = struct.pack('<IHHHH', 12, W, H, 1, 8) + palette(256, quad=False)
    out.append(('os2core8', core, rows(8)))
    return out


def bmp_file(header, bits):
    off = 14 + len(header)
    return b'BM' + u32(off + len(bits)) + u16(0, 0) + u32(off) + header + bits


# ---- PNG (icon entries, clipboard)

def png(w, h):
    raw = b''
    for y in range(h):
        raw += b'\0' + b''.join(bytes([(x * 40) & 255, (y * 60) & 255, 128, 200]) for x in range(w))

    def chunk(kind, data):
        return u32be(len(data)) + kind + data + u32be(zlib.crc32(kind + data))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def u32be(v):
    return struct.pack('>I', v)


# ---- icons

def icon_entry(w, h, bits):
    """An icon DIB: header with double height, colour bits, AND mask."""
    n = {1: 2, 4: 16, 8: 256}.get(bits, 0)
    header = info(w, 2 * h, bits, colours=0) + palette(n)
    mask_stride = (w + 31) // 32 * 4
    mask = b''.join(bytes([0x0F if y % 2 else 0xF0]) + bytes(mask_stride - 1) for y in range(h))
    return header + rows(bits, w, h) + mask


def ico_file(entries, kind=1):
    out = u16(0, kind, len(entries))
    at = 6 + 16 * len(entries)
    body = b''
    for w, h, bits, data in entries:
        out += bytes([w & 255, h & 255, 0, 0]) + u16(1 if kind == 1 else 3,
                                                     bits if kind == 1 else 4)
        out += u32(len(data), at + len(body))
        body += data
    return out + body


# ---- EMF

def emr(kind, payload=b''):
    payload += bytes((-len(payload)) % 4)
    return u32(kind, 8 + len(payload)) + payload


def emf_file(records, handles=8, frame=(0, 0, 2000, 1500)):
    desc = 'seed\0\0'.encode('utf-16-le')
    header_size = 108 + len(desc)
    body = b''.join(records) + emr(14, u32(0, 16, 20))
    header = u32(1, header_size) + i32(0, 0, 79, 59) + i32(*frame)
    header += u32(0x464D4520, 0x10000, header_size + len(body), len(records) + 2)
    header += u16(handles, 0) + u32(len(desc) // 2, 108, 0)
    header += i32(1024, 768, 271, 203) + u32(0, 0, 0) + i32(271000, 203000)
    return header + desc + body


def emf_seeds():
    dibs = {n: (h, b) for n, h, b in packed_dibs()}
    pen = emr(38, u32(1, 0, 3, 0, 0x0000FF))
    brush = emr(39, u32(2, 0, 0x00FF00, 0))
    hatch = emr(39, u32(3, 2, 0xFF0000, 4))
    sel = lambda i: emr(37, u32(i))
    pts16 = lambda *p: i16(*p)
    mapping = [
        emr(17, u32(8)),  # MM_ANISOTROPIC
        emr(9, i32(2000, 1500)), emr(11, i32(80, 60)),
        emr(10, i32(0, 0)), emr(12, i32(0, 0)),
    ]
    shapes = mapping + [
        pen, sel(1), brush, sel(2),
        emr(43, i32(100, 100, 900, 700)),  # RECTANGLE
        emr(42, i32(1000, 100, 1900, 700)),  # ELLIPSE
        emr(44, i32(100, 800, 900, 1400, 100, 100)),  # ROUNDRECT
        emr(45, i32(1000, 800, 1900, 1400, 1000, 800, 1900, 1400)),  # ARC
        emr(47, i32(1000, 800, 1900, 1400, 1900, 800, 1000, 1400)),  # PIE
        emr(46, i32(100, 100, 500, 500, 100, 300, 500, 300)),  # CHORD
        hatch, sel(3),
        emr(86, i32(0, 0, 900, 900) + u32(4) + pts16(10, 10, 900, 50, 500, 900, 10, 10)),
        emr(87, i32(0, 0, 900, 900) + u32(3) + pts16(10, 900, 500, 10, 900, 900)),
        emr(85, i32(0, 0, 900, 900) + u32(4) + pts16(10, 10, 300, 900, 600, 0, 900, 900)),
        emr(91, i32(0, 0, 900, 900) + u32(2, 6) + u32(3, 3) +
            pts16(0, 0, 100, 0, 50, 100, 200, 200, 300, 200, 250, 300)),
        emr(90, i32(0, 0, 900, 900) + u32(2, 4) + u32(2, 2) + pts16(0, 0, 100, 100, 5, 5, 9, 9)),
        emr(3, i32(0, 0, 900, 900) + u32(3) + i32(10, 10, 800, 10, 400, 800)),
        emr(27, i32(1500, 1400)), emr(54, i32(1900, 1000)),  # MOVETOEX, LINETO
        emr(41, i32(1000, 1000) + u32(200) + struct.pack('<ff', 10.0, 270.0)),  # ANGLEARC
        emr(15, i32(5, 5) + u32(0x0000FF)),  # SETPIXELV
        emr(40, u32(3)),
    ]
    paths = mapping + [
        pen, sel(1), brush, sel(2),
        emr(33), emr(59),  # SAVEDC, BEGINPATH
        emr(27, i32(100, 100)), emr(54, i32(800, 200)), emr(54, i32(300, 900)), emr(61),
        emr(60), emr(63, i32(0, 0, 900, 900)),  # ENDPATH, STROKEANDFILLPATH
        emr(59), emr(43, i32(200, 200, 600, 600)), emr(60), emr(67, u32(1)),  # SELECTCLIPPATH
        emr(42, i32(0, 0, 1000, 1000)),
        emr(34, i32(-1)),  # RESTOREDC
        emr(30, i32(0, 0, 1000, 800)), emr(29, i32(100, 100, 200, 200)),
        emr(26, i32(10, 10)),
        emr(35, struct.pack('<6f', 0.9, 0.2, -0.2, 0.9, 50.0, 10.0)),
        emr(36, struct.pack('<6f', 1.0, 0.0, 0.0, 1.0, 5.0, 5.0) + u32(2)),
        emr(75, u32(64, 5) + u32(32, 1, 2, 32) + i32(0, 0, 60, 50) + i32(0, 0, 30, 20) +
            i32(30, 20, 60, 50)),
        emr(43, i32(0, 0, 2000, 1500)),
        emr(75, u32(0, 5)),
        emr(20, u32(7)), emr(43, i32(300, 300, 700, 700)), emr(20, u32(13)),
    ]
    face = 'Sans'.encode('utf-16-le').ljust(64, b'\0')
    font = emr(82, u32(4) + i32(-120, 0, 0, 0, 700) + bytes([1, 1, 0, 1, 0, 0, 0, 0]) + face)
    text = 'Snap'.encode('utf-16-le')
    ext = i32(0, 0, -1, -1) + u32(1) + struct.pack('<ff', 1.0, 1.0)
    ext += i32(100, 1200) + u32(4, 76, 0) + i32(0, 0, -1, -1) + u32(84) + text + i32(60, 60, 60, 60)
    texts = mapping + [font, sel(4), emr(24, u32(0x203040)), emr(22, u32(24)), emr(18, u32(2)),
             emr(25, u32(0xEEEEEE)), emr(84, ext),
             emr(83, i32(0, 0, -1, -1) + u32(1) + struct.pack('<ff', 1.0, 1.0) +
                 i32(100, 1400) + u32(3, 76, 2) + i32(100, 1300, 600, 1450) + u32(0) + b'abc\0')]
    bitmaps = mapping + [pen, sel(1), brush, sel(2)]
    for name, (h, b) in dibs.items():
        if name in ('os2core8',):
            continue
        rec = i32(0, 0, 79, 59) + i32(10, 10) + i32(0, 0, W, H)
        fixed = 80
        rec += u32(fixed, len(h), fixed + len(h), len(b)) + u32(0, 0x00CC0020) + i32(40, 30)
        bitmaps.append(emr(81, rec + h + b))
    h8, b8 = dibs['pal8']
    sdib = i32(0, 0, 79, 59) + i32(5, 5, 0, 0, W, H, 0, H) + u32(76, len(h8), 76 + len(h8), len(b8))
    sdib += u32(0)
    bitmaps.append(emr(80, sdib + h8 + b8))  # SETDIBITSTODEVICE
    bb = i32(0, 0, 79, 59) + i32(0, 0, 20, 20) + u32(0x00F00021) + i32(0, 0)
    bb += struct.pack('<6f', 1, 0, 0, 1, 0, 0) + u32(0, 0) + u32(0, 0, 0, 0)
    bitmaps.append(emr(76, bb))  # BITBLT as PATBLT
    h4, b4 = dibs['pal4']
    bitmaps.append(emr(94, u32(5, 0, 24, len(h4), 24 + len(h4), len(b4)) + h4 + b4))
    bitmaps += [sel(5), emr(43, i32(0, 0, 500, 500))]
    return {
        'shapes': emf_file(shapes),
        'paths_clips': emf_file(paths),
        'text': emf_file(texts),
        'bitmaps': emf_file(bitmaps),
        'all': emf_file(shapes + paths + texts + bitmaps),
    }


# ---- WMF

def wmr(func, payload=b''):
    payload += bytes(len(payload) % 2)
    return u32(3 + len(payload) // 2) + u16(func) + payload


def wmf_file(records, objects=8, bbox=(0, 0, 2000, 1500), inch=1440):
    body = b''.join(records) + wmr(0)
    head = u32(0x9AC6CDD7) + u16(0) + i16(*bbox) + u16(inch) + u32(0)
    chk = 0
    for i in range(0, 20, 2):
        chk ^= struct.unpack('<H', head[i:i + 2])[0]
    head += u16(chk)
    biggest = max(struct.unpack('<I', r[:4])[0] for r in records + [wmr(0)])
    std = u16(1, 9, 0x0300) + u32((18 + len(body)) // 2) + u16(objects) + u32(biggest) + u16(0)
    return head + std + body


def wmf_seeds():
    dibs = {n: (h, b) for n, h, b in packed_dibs()}
    base = [wmr(0x0103, u16(8)), wmr(0x020B, i16(0, 0)), wmr(0x020C, i16(1500, 2000)),
            wmr(0x02FA, u16(0, 20, 0, 0xFF, 0)), wmr(0x012D, u16(0)),
            wmr(0x02FC, u16(0, 0xFF00, 0, 0)), wmr(0x012D, u16(1))]
    shapes = base + [
        wmr(0x041B, i16(700, 900, 100, 100)),  # RECTANGLE (bottom, right, top, left)
        wmr(0x0418, i16(700, 1900, 100, 1000)),  # ELLIPSE
        wmr(0x061C, i16(50, 50, 1400, 900, 800, 100)),  # ROUNDRECT
        wmr(0x0817, i16(800, 1900, 800, 1000, 1400, 1900, 800, 1000)),  # ARC
        wmr(0x081A, i16(1400, 1000, 800, 1900, 1400, 1900, 800, 1000)),  # PIE
        wmr(0x0830, i16(300, 500, 300, 100, 500, 500, 100, 100)),  # CHORD
        wmr(0x0324, i16(3, 10, 10, 800, 10, 400, 800)),  # POLYGON
        wmr(0x0325, i16(3, 10, 900, 500, 10, 900, 900)),  # POLYLINE
        wmr(0x0538, u16(2, 3, 3) + i16(0, 0, 100, 0, 50, 100, 200, 200, 300, 200, 250, 300)),
        wmr(0x0214, i16(1400, 1500)), wmr(0x0213, i16(1000, 1900)),  # MOVETO, LINETO
        wmr(0x041F, u16(0xFF, 0) + i16(5, 5)),  # SETPIXEL
        wmr(0x02FC, u16(2, 0xFF, 0, 3)), wmr(0x012D, u16(2)),  # hatched brush
        wmr(0x041B, i16(1400, 1900, 1000, 1000)),
        wmr(0x01F0, u16(2)),
        wmr(0x061D, u32(0x00F00021) + i16(100, 100, 0, 0)),  # PATBLT
    ]
    region = u16(0, 0, 0, 0, 0x7FFF, 1, 1) + i16(0, 0, 500, 500) + u16(2) + i16(0, 500, 0, 500, 2)
    clips = base + [
        wmr(0x001E), wmr(0x0416, i16(800, 1000, 0, 0)), wmr(0x0415, i16(200, 200, 100, 100)),
        wmr(0x0220, i16(5, 5)), wmr(0x041B, i16(1500, 2000, 0, 0)), wmr(0x0127, i16(-1)),
        wmr(0x06FF, region), wmr(0x012C, u16(2)), wmr(0x0418, i16(1500, 2000, 0, 0)),
        wmr(0x012B, u16(2)), wmr(0x0104, u16(7)), wmr(0x041B, i16(900, 900, 300, 300)),
        wmr(0x0104, u16(13)), wmr(0x0106, u16(2)), wmr(0x020F, i16(10, 10)),
        wmr(0x0410, i16(1, 2, 1, 2)),
    ]
    face = b'Sans'.ljust(32, b'\0')
    font = wmr(0x02FB, i16(-200, 0, 0, 0, 700) + bytes([1, 0, 0, 1, 0, 0, 0, 0]) + face)
    texts = base + [font, wmr(0x012D, u16(2)), wmr(0x0209, u16(0x3040, 0x20)),
                    wmr(0x012E, u16(24)), wmr(0x0102, u16(2)), wmr(0x0201, u16(0xEEEE, 0xEE)),
                    wmr(0x0521, i16(4) + b'Snap' + i16(1200, 100)),
                    wmr(0x0A32, i16(1400, 100, 3, 6) + i16(100, 1300, 600, 1450) + b'abc\0' +
                        i16(60, 60, 60))]
    bitmaps = list(base)
    for name, (h, b) in dibs.items():
        if name in ('os2core8',):
            continue
        bitmaps.append(wmr(0x0F43, u32(0x00CC0020) + u16(0) + i16(H, W, 0, 0, 300, 400, 100, 100) +
                           h + b))
    h8, b8 = dibs['pal8']
    bitmaps.append(wmr(0x0D33, u16(0) + i16(H, 0, 0, 0, H, W, 10, 10) + h8 + b8))  # SETDIBTODEV
    bitmaps.append(wmr(0x0B41, u32(0x00CC0020) + i16(H, W, 0, 0, 200, 200, 500, 500) + h8 + b8))
    bitmaps.append(wmr(0x0940, u32(0x00CC0020) + i16(0, 0, H, W, 900, 900) + h8 + b8))
    h4, b4 = dibs['pal4']
    bitmaps += [wmr(0x0142, u16(5, 0) + h4 + b4), wmr(0x012D, u16(2)),
                wmr(0x041B, i16(1500, 2000, 1000, 1000))]
    return {
        'shapes': wmf_file(shapes),
        'clips': wmf_file(clips),
        'text': wmf_file(texts),
        'bitmaps': wmf_file(bitmaps),
        'inch1000': wmf_file(shapes, bbox=(-500, -300, 1500, 1200), inch=1000),
    }


# ---- the targets' folders

def write(target, files):
    folder = os.path.join(HERE, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


def main():
    dibs = packed_dibs()
    bmps = {n + '.bmp': bmp_file(h, b) for n, h, b in dibs}
    write('bmp_fuzz', bmps)
    # dib_fuzz: option byte (1: icon entry, 2: split at the second byte * 4), then the DIB
    dib = {}
    for n, h, b in dibs:
        dib[n + '.packed'] = b'\0\0' + h + b
        dib[n + '.split'] = bytes([2, len(h) // 4]) + h + b
    dib['icon8.entry'] = b'\1\0' + icon_entry(8, 8, 8)
    dib['icon32.entry'] = b'\1\0' + icon_entry(8, 8, 32)
    write('dib_fuzz', dib)
    write('ico_fuzz', {
        'mixed.ico': ico_file([(16, 16, 8, icon_entry(16, 16, 8)), (8, 8, 32, icon_entry(8, 8, 32)),
                               (8, 8, 4, icon_entry(8, 8, 4)), (8, 8, 1, icon_entry(8, 8, 1))]),
        'png_entry.ico': ico_file([(16, 16, 32, png(16, 16)), (8, 8, 24, icon_entry(8, 8, 24))]),
        'cursor.cur': ico_file([(16, 16, 1, icon_entry(16, 16, 1))], kind=2),
    })
    emf = emf_seeds()
    wmf = wmf_seeds()
    write('emf_fuzz', {k + '.emf': v for k, v in emf.items()})
    write('wmf_fuzz', {k + '.wmf': v for k, v in wmf.items()})
    player = {k + '.emf': v for k, v in emf.items()}
    player.update({k + '.wmf': v for k, v in wmf.items()})
    write('player_fuzz', player)
    # clipboard_fuzz: the first byte picks the type (see clipboard_fuzz.cpp), the rest is data
    write('clipboard_fuzz', {
        'png': b'\0' + png(9, 7),
        'bmp': b'\1' + bmps['rgb24.bmp'],
        'bmp_rle8': b'\1' + bmps['rle8.bmp'],
        'emf': b'\2' + emf['all'],
        'wmf': b'\3' + wmf['bitmaps'],
        'qtimage': b'\4' + png(5, 5),
        'emf_and_png': b'\x82' + emf['shapes'],
    })


if __name__ == '__main__':
    main()
