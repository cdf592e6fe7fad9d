#!/usr/bin/env python3
"""Writes the sample files the codec tests read: bitmaps, icons, cursors and metafiles, valid,
odd and damaged, every one made here to exercise one thing.

    python3 tests/data/make_samples.py OUT_DIR

The build runs it into the build tree (tests/CMakeLists.txt); nothing it writes is kept in the
repository. OUT_DIR/MANIFEST.txt lists every file with what it exercises, taken from the
purpose given beside each file below.

Layout of OUT_DIR:
    bmp/valid, bmp/malformed           *.bmp
    bmp/expected/NAME.png              the picture bmp/valid/NAME.bmp is meant to decode to
    ico/valid, ico/odd, ico/malformed  *.ico, *.cur
    ico/expected/NAME.png              the entry drawn from ico/*/NAME.*, as it is meant to look
    emf/valid, emf/malformed           *.emf
    wmf/valid                          *.wmf

The expected pictures follow the decoder's documented rules: a palette index beyond a short
palette is black; run-length pixels a stream skips are index 0; 16-bit channels widen by
repeating their high bits; a 32-bit alpha channel that is zero throughout means opaque; an
icon's AND mask clears a pixel to transparent black unless the entry has alpha of its own.
"""
import math
import os
import shutil
import struct
import sys
import zlib


def u16(*v):
    return struct.pack('<%dH' % len(v), *v)


def i16(*v):
    return struct.pack('<%dh' % len(v), *v)


def u32(*v):
    return struct.pack('<%dI' % len(v), *v)


def i32(*v):
    return struct.pack('<%di' % len(v), *v)


def f32(*v):
    return struct.pack('<%df' % len(v), *v)


def pad4(b):
    return b + bytes((-len(b)) % 4)


class Samples:
    def __init__(self):
        self.files = []  # (path, bytes, purpose)

    def add(self, path, purpose, data):
        assert all(p != path for p, _, _ in self.files), path
        self.files.append((path, bytes(data), purpose))

    def write(self, out):
        shutil.rmtree(out, ignore_errors=True)
        for path, data, _ in self.files:
            full = os.path.join(out, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'wb') as f:
                f.write(data)
        # Written last: the build takes it as the sign that the folder is complete.
        with open(os.path.join(out, 'MANIFEST.txt'), 'w') as f:
            f.write('# Made by tests/data/make_samples.py. path<TAB>bytes<TAB>what it exercises\n')
            for path, data, purpose in self.files:
                f.write('%s\t%d\t%s\n' % (path, len(data), purpose))


# ---- PNG (icon entries and the expected pictures) -------------------------------------------

def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png_rgba(pixels):
    """pixels[y][x] = (r, g, b, a)"""
    h, w = len(pixels), len(pixels[0])
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in pixels)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
            + png_chunk(b'IDAT', zlib.compress(raw, 9)) + png_chunk(b'IEND', b''))


def png_palette4(indices, palette):
    """A 4-bit palette PNG (colour type 3)."""
    h, w = len(indices), len(indices[0])
    raw = b''
    for row in indices:
        packed = bytearray((w + 1) // 2)
        for x, v in enumerate(row):
            packed[x // 2] |= v << (0 if x % 2 else 4)
        raw += b'\0' + bytes(packed)
    plte = b''.join(bytes(c[:3]) for c in palette)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 4, 3, 0, 0, 0))
            + png_chunk(b'PLTE', plte) + png_chunk(b'IDAT', zlib.compress(raw, 9))
            + png_chunk(b'IEND', b''))


# ---- pictures -------------------------------------------------------------------------------

def colours(n, seed=0):
    """n distinct opaque colours (the red byte alone differs between any two)."""
    return [((i * 67 + 13 + seed) & 255, (i * 151 + 7 + 3 * seed) & 255,
             (255 - i * 29 - seed) & 255, 255) for i in range(n)]


def scene(w, h, alpha=False, seed=0):
    """A picture whose neighbouring pixels differ: gradients under a checker, white and black
    in the first two pixels of the top row; with alpha, a ramp that reaches 0 and 255 and keeps
    colour in its transparent pixels."""
    px = []
    for y in range(h):
        row = []
        for x in range(w):
            r = (x * 255) // max(1, w - 1)
            g = (y * 255) // max(1, h - 1)
            b = (230 if (x // 3 + y // 2 + seed) % 2 else 40)
            a = 255
            if alpha:
                a = min(255, (x * 300) // max(1, w - 1)) if y % 4 else (0 if x % 2 else 255)
            row.append((r, g, b, a))
        px.append(row)
    px[0][0] = (255, 255, 255, 255)
    if w > 1:
        px[0][1] = (0, 0, 0, 255)
    return px


def indexed(w, h, n):
    """Palette indices covering 0..n-1."""
    return [[(x // 2 + (y // 3) * 3 + (x * y) % 5) % n for x in range(w)] for y in range(h)]


def expand(v, bits):
    """A channel widened to 8 bits as the decoder does: high bits repeated below."""
    if bits >= 8:
        return v >> (bits - 8)
    r = v << (8 - bits)
    s = bits
    while s < 8:
        r |= r >> s
        s *= 2
    return r & 255


def mask_bits(m):
    if not m:
        return 0, 0
    shift = (m & -m).bit_length() - 1
    return shift, bin(m).count('1')


def pack_fields(rgba, masks):
    """Packs an 8-bit RGBA pixel into a bitfields value; returns (value, expected RGBA)."""
    value = 0
    got = []
    for c, m, absent in zip(rgba, masks, (0, 0, 0, 255)):
        shift, bits = mask_bits(m)
        if not bits:
            got.append(absent)
            continue
        q = c >> (8 - bits) if bits < 8 else c << (bits - 8)
        value |= q << shift
        got.append(expand(q, bits))
    return value, tuple(got)


# ---- BMP ------------------------------------------------------------------------------------

def stride(w, bits):
    return (w * bits + 31) // 32 * 4


def pack_rows(w, h, bits, value, top_down=False):
    """Uncompressed bits; value(x, y) is the raw index or packed pixel, y = 0 at the top."""
    out = b''
    for y in (range(h) if top_down else range(h - 1, -1, -1)):
        row = bytearray(stride(w, bits))
        for x in range(w):
            v = value(x, y)
            if bits == 1:
                row[x // 8] |= v << (7 - x % 8)
            elif bits == 4:
                row[x // 2] |= v << (0 if x % 2 else 4)
            elif bits == 8:
                row[x] = v
            elif bits == 16:
                row[2 * x:2 * x + 2] = u16(v)
            elif bits == 24:
                row[3 * x:3 * x + 3] = bytes([v & 255, (v >> 8) & 255, (v >> 16) & 255])
            else:
                row[4 * x:4 * x + 4] = u32(v)
        out += bytes(row)
    return out


def info_header(w, h, bits, compression=0, size_image=0, clr_used=0, size=40, masks=None,
                cs_type=0x73524742):
    """BITMAPINFOHEADER (40) or its longer forms: 52/56 add masks, 108 (V4) and 124 (V5) add a
    colour space."""
    hd = struct.pack('<IiiHHIIiiII', size, w, h, 1, bits, compression, size_image, 2835, 2835,
                     clr_used, 0)
    if size >= 52:
        m = list(masks or (0, 0, 0, 0))
        hd += u32(*m[:3])
        if size >= 56:
            hd += u32(m[3])
    if size >= 108:
        hd += u32(cs_type) + bytes(36) + u32(0, 0, 0)
    if size >= 124:
        hd += u32(4, 0, 0, 0)  # LCS_GM_IMAGES, no profile
    assert len(hd) == size, (len(hd), size)
    return hd


def core_header(w, h, bits):
    return struct.pack('<IHHHH', 12, w, h, 1, bits)


def palette_bytes(cols, quad=True):
    return b''.join(bytes([c[2], c[1], c[0]]) + (b'\0' if quad else b'') for c in cols)


def bmp_file(dib_header, bits, bf_size=None, trailing=b''):
    off = 14 + len(dib_header)
    total = off + len(bits)
    return (b'BM' + u32(total if bf_size is None else bf_size) + u16(0, 0) + u32(off)
            + dib_header + bits + trailing)


def rle_encode(rows, four, skip_zeros=False):
    """Run-length bits for rows of indices (y = 0 at the top), written bottom row first:
    encoded runs, absolute runs of odd lengths (padded to a word), alternating-nibble runs
    (4-bit), and with skip_zeros, deltas over stretches of index 0 and an early end of line
    before a row's trailing zeros. Ends with the end-of-bitmap code."""
    out = bytearray()
    h = len(rows)
    for n, y in enumerate(range(h - 1, -1, -1)):
        row = rows[y]
        w = len(row)
        end = w
        if skip_zeros:
            while end > 0 and row[end - 1] == 0:
                end -= 1
        x = 0
        literal = []

        def flush():
            while literal:
                chunk = literal[:255]
                del literal[:255]
                if len(chunk) < 3:
                    for v in chunk:
                        out.extend([1, (v << 4) | v if four else v])
                    continue
                out.extend([0, len(chunk)])
                if four:
                    data = bytearray((len(chunk) + 1) // 2)
                    for k, v in enumerate(chunk):
                        data[k // 2] |= v << (0 if k % 2 else 4)
                else:
                    data = bytearray(chunk)
                if len(data) % 2:
                    data.append(0)
                out.extend(data)

        while x < end:
            v = row[x]
            run = 1
            while x + run < end and run < 255 and row[x + run] == v:
                run += 1
            if skip_zeros and v == 0 and run >= 4 and x + run < end:
                flush()
                out.extend([0, 2, run, 0])  # delta: run pixels right, no rows up
                x += run
                continue
            if four and run < 3 and x + 1 < end:
                # two nibbles taking turns
                a, b = row[x], row[x + 1]
                alt = 2
                while x + alt < end and alt < 255 and row[x + alt] == (a if alt % 2 == 0 else b):
                    alt += 1
                if alt >= 6:
                    flush()
                    out.extend([alt, (a << 4) | b])
                    x += alt
                    continue
            if run >= 3:
                flush()
                out.extend([run, (v << 4) | v if four else v])
                x += run
                continue
            literal.extend(row[x:x + run])
            x += run
        flush()
        out.extend([0, 1] if n == h - 1 else [0, 0])
    return bytes(out)


def expected_indexed(idx, cols):
    return [[cols[v] if v < len(cols) else (0, 0, 0, 255) for v in row] for row in idx]


def bmp_samples(s):
    def valid(name, purpose, data, expected):
        s.add('bmp/valid/%s.bmp' % name, purpose, data)
        s.add('bmp/expected/%s.png' % name, 'the picture bmp/valid/%s.bmp decodes to' % name,
              png_rgba(expected))

    # -- paletted
    w, h = 48, 16
    cols = colours(16)
    idx = indexed(w, h, 16)
    valid('core12_4bpp',
          'OS/2 1.x BITMAPCOREHEADER (12 bytes), 48x16 at 4 bits, palette of 3-byte RGBTRIPLEs',
          bmp_file(core_header(w, h, 4) + palette_bytes(cols, quad=False),
                   pack_rows(w, h, 4, lambda x, y: idx[y][x])),
          expected_indexed(idx, cols))

    w, h = 70, 46
    cols = [(0, 0, 0, 255), (255, 255, 255, 255)]
    idx = [[1 if (x - 35) ** 2 + (y - 23) ** 2 < 400 else 0 for x in range(w)] for y in range(h)]
    valid('core12_1bpp', 'OS/2 1.x core header, 70x46 at 1 bit',
          bmp_file(core_header(w, h, 1) + palette_bytes(cols, quad=False),
                   pack_rows(w, h, 1, lambda x, y: idx[y][x])),
          expected_indexed(idx, cols))

    w, h = 80, 80
    cols = [(250, 240, 10, 255), (10, 20, 200, 255)]
    idx = [[(x // 10 + y // 10) % 2 ^ (1 if abs(x - y) < 3 else 0) for x in range(w)]
           for y in range(h)]
    valid('info1_clrused0', 'BITMAPINFOHEADER 80x80 at 1 bit, clrUsed 0 (the full two entries)',
          bmp_file(info_header(w, h, 1) + palette_bytes(cols),
                   pack_rows(w, h, 1, lambda x, y: idx[y][x])),
          expected_indexed(idx, cols))

    w, h = 48, 48
    cols = [(0, 0, 0, 255), (255, 200, 0, 255)]
    idx = [[1 if (x * y) % 7 < 3 else 0 for x in range(w)] for y in range(h)]
    dib = info_header(w, h, 1, size_image=stride(w, 1) * h) + palette_bytes(cols)
    bits = pack_rows(w, h, 1, lambda x, y: idx[y][x])
    valid('info1_bfsize_one_short',
          '1 bit 48x48 whose bfSize is one byte short of the file (a byte trails the bits): '
          'bfSize is not trusted',
          bmp_file(dib, bits, bf_size=14 + len(dib) + len(bits) - 1, trailing=b'\0'),
          expected_indexed(idx, cols))

    w, h = 32, 32
    cols = colours(16, seed=5)
    idx = indexed(w, h, 16)
    valid('info4', 'BITMAPINFOHEADER 32x32 at 4 bits, clrUsed 16',
          bmp_file(info_header(w, h, 4, clr_used=16) + palette_bytes(cols),
                   pack_rows(w, h, 4, lambda x, y: idx[y][x])),
          expected_indexed(idx, cols))

    w, h = 50, 50
    cols = colours(256, seed=9)
    idx = [[(x * 5 + y * 3) % 256 for x in range(w)] for y in range(h)]
    hd = info_header(w, h, 8, size=108, cs_type=0)
    # The mask fields of a paletted picture hold junk (as some writers leave them): masks
    # only count where bitfields are in use.
    hd = hd[:40] + u32(0x73524742, 0x12345678, 0xF0F0F0F0, 0x0F0F0F0F) + hd[56:]
    valid('v4_8bpp_junk_masks',
          'BITMAPV4HEADER (108) 50x50 at 8 bits, full palette, junk in the unused mask fields',
          bmp_file(hd + palette_bytes(cols), pack_rows(w, h, 8, lambda x, y: idx[y][x])),
          expected_indexed(idx, cols))

    w, h = 23, 42
    cols = colours(24, seed=3)
    idx = [[(x + 2 * y) % 24 for x in range(w)] for y in range(h)]
    # A few indices beyond the 24 entries: they show black.
    idx[0][0] = idx[5][7] = 200
    valid('v5_8bpp_short_palette',
          'BITMAPV5HEADER (124) 23x42 (odd width) at 8 bits with a short palette (clrUsed 24); '
          'two pixels use index 200, past its end, and show black',
          bmp_file(info_header(w, h, 8, clr_used=24, size=124,
                               masks=(0xFF0000, 0xFF00, 0xFF, 0)) + palette_bytes(cols),
                   pack_rows(w, h, 8, lambda x, y: idx[y][x])),
          expected_indexed(idx, cols))

    # -- run-length
    w, h = 277, 127
    cols = colours(126, seed=1)
    idx = []
    for y in range(h):
        row = []
        for x in range(w):
            if y < 40:
                v = 1 + (x // 23 + y // 8) % 125  # long runs
            elif y < 90:
                v = (x * 7 + y * 3) % 126  # no two neighbours alike: absolute runs
            else:
                v = 1 + (x // 2) % 3  # short runs, an odd literal count here and there
            row.append(v)
        idx.append(row)
    stream = rle_encode(idx, four=False)
    valid('rle8_odd_width',
          'BI_RLE8 277x127 (odd width), clrUsed 126: encoded runs and absolute runs of odd '
          'lengths (padded to a word), end of line, end of bitmap',
          bmp_file(info_header(w, h, 8, 1, len(stream), 126) + palette_bytes(cols), stream),
          expected_indexed(idx, cols))
    w, h = 61, 40
    cols = colours(40, seed=7)
    idx = []
    for y in range(h):
        row = [0 if (20 <= x < 33 or y % 9 == 4) else 1 + (x * 3 + y) % 39 for x in range(w)]
        row[-5:] = [0] * 5
        idx.append(row)
    stream = rle_encode(idx, four=False, skip_zeros=True)
    valid('rle8_skips',
          'BI_RLE8 61x40 whose stream skips pixels: deltas over stretches of index 0, early ends '
          'of line, rows left out; what it skips is index 0 (Qt leaves those pixels unset, so it '
          'is no reference here)',
          bmp_file(info_header(w, h, 8, 1, len(stream), 40) + palette_bytes(cols), stream),
          expected_indexed(idx, cols))

    w, h = 16, 16
    cols = colours(256, seed=2)
    idx = [[(x // 4 + y) % 6 * 40 for x in range(w)] for y in range(h)]
    stream = rle_encode(idx, four=False)
    dib = info_header(w, h, 8, 1, len(stream), 256) + palette_bytes(cols)
    valid('rle8_bfsize_larger',
          'BI_RLE8 16x16 whose bfSize is larger than the file (as the uncompressed size would '
          'be): must still load',
          bmp_file(dib, stream, bf_size=14 + len(dib) + 256),
          expected_indexed(idx, cols))

    w, h = 70, 46
    cols = colours(16, seed=4)
    idx = []
    for y in range(h):
        if y < 15:
            row = [(x // 9) % 16 for x in range(w)]  # runs of one colour
        elif y < 30:
            row = [(3 if x % 2 else 12) if x < 50 else (x * 5 + y) % 16 for x in range(w)]
        else:
            row = [(x * 7 + y * 11) % 16 for x in range(w)]  # absolute, odd nibble counts
        idx.append(row)
    stream = rle_encode(idx, four=True)
    valid('rle4',
          'BI_RLE4 70x46: runs of one and of two alternating nibbles, absolute runs of odd '
          'nibble counts',
          bmp_file(info_header(w, h, 4, 2, len(stream), 16) + palette_bytes(cols), stream),
          expected_indexed(idx, cols))

    # -- true colour
    w, h = 48, 48
    pic = scene(w, h)
    valid('info24', 'BITMAPINFOHEADER 48x48 at 24 bits',
          bmp_file(info_header(w, h, 24),
                   pack_rows(w, h, 24, lambda x, y: (pic[y][x][0] << 16) | (pic[y][x][1] << 8)
                             | pic[y][x][2])),
          pic)

    w, h = 70, 46
    pic = scene(w, h, seed=1)
    valid('core12_24bpp', 'OS/2 1.x core header, 70x46 at 24 bits',
          bmp_file(core_header(w, h, 24),
                   pack_rows(w, h, 24, lambda x, y: (pic[y][x][0] << 16) | (pic[y][x][1] << 8)
                             | pic[y][x][2])),
          pic)

    w, h = 32, 32
    pic = scene(w, h, seed=2)
    valid('info32_bi_rgb_opaque',
          'BITMAPINFOHEADER 32x32 at 32 bits BI_RGB, fourth byte zero throughout: opaque',
          bmp_file(info_header(w, h, 32),
                   pack_rows(w, h, 32, lambda x, y: (pic[y][x][0] << 16) | (pic[y][x][1] << 8)
                             | pic[y][x][2])),
          pic)

    # The same picture in two layouts.
    w, h = 16, 12
    pic = scene(w, h, alpha=True, seed=3)
    valid('info32_topdown_alpha',
          'BITMAPINFOHEADER 16x-12 (top-down) at 32 bits BI_RGB, the fourth byte is alpha '
          '(0 to 255, colour kept under alpha 0); same picture as v5_bitfields32_rgba_order',
          bmp_file(info_header(w, -h, 32),
                   pack_rows(w, h, 32, lambda x, y: (pic[y][x][3] << 24) | (pic[y][x][0] << 16)
                             | (pic[y][x][1] << 8) | pic[y][x][2], top_down=True)),
          pic)
    rgba_order = (0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000)
    valid('v5_bitfields32_rgba_order',
          'BITMAPV5HEADER 16x12 at 32 bits BI_BITFIELDS, bytes in R G B A order (masks '
          'FF, FF00, FF0000, FF000000); same picture as info32_topdown_alpha',
          bmp_file(info_header(w, h, 32, 3, 4 * w * h, size=124, masks=rgba_order),
                   pack_rows(w, h, 32, lambda x, y: pack_fields(pic[y][x], rgba_order)[0])),
          pic)

    w, h = 64, 48
    pic = scene(w, h, alpha=True, seed=4)
    std32 = (0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    valid('v5_bitfields32_alpha_ramp',
          'BITMAPV5HEADER 64x48 at 32 bits BI_BITFIELDS with the usual masks and an alpha ramp',
          bmp_file(info_header(w, h, 32, 3, 4 * w * h, size=124, masks=std32),
                   pack_rows(w, h, 32, lambda x, y: pack_fields(pic[y][x], std32)[0])),
          pic)

    def sixteen(name, purpose, w, h, masks, header, alpha=False, seed=0, masks_after=False,
                compression=3):
        pic = scene(w, h, alpha=alpha, seed=seed)
        packed = [[pack_fields(p, masks) for p in row] for row in pic]
        if header in (40,):
            hd = info_header(w, h, 16, compression, stride(w, 16) * h)
            if masks_after:
                hd += u32(*masks[:3])
        else:
            hd = info_header(w, h, 16, compression, stride(w, 16) * h, size=header, masks=masks)
        valid(name, purpose, bmp_file(hd, pack_rows(w, h, 16, lambda x, y: packed[y][x][0])),
              [[p[1] for p in row] for row in packed])

    sixteen('v3_56_rgb565', '56-byte header (masks and alpha mask inside), 70x46 at 16 bits 5-6-5',
            70, 46, (0xF800, 0x07E0, 0x001F, 0), 56, seed=5)
    sixteen('v3_56_argb1555', '56-byte header, 64x48 at 16 bits 1-5-5-5 with a one-bit alpha',
            64, 48, (0x7C00, 0x03E0, 0x001F, 0x8000), 56, alpha=True, seed=6)
    sixteen('v5_rgb555',
            'BITMAPV5HEADER 70x46 at 16 bits BI_BITFIELDS 5-5-5; its top-left pixel is white, '
            'so full scale stays 255',
            70, 46, (0x7C00, 0x03E0, 0x001F, 0), 124, seed=7)
    sixteen('v5_argb4444', 'BITMAPV5HEADER 70x46 at 16 bits 4-4-4-4 with an alpha ramp',
            70, 46, (0x0F00, 0x00F0, 0x000F, 0xF000), 124, alpha=True, seed=8)
    sixteen('info40_masks_after_rgb565',
            'BITMAPINFOHEADER (40) BI_BITFIELDS 70x46 at 16 bits, the three 5-6-5 masks after '
            'the header', 70, 46, (0xF800, 0x07E0, 0x001F, 0), 40, seed=9, masks_after=True)
    sixteen('info40_masks_left_out',
            'BITMAPINFOHEADER (40) BI_BITFIELDS at 16 bits with the masks left out, the bits '
            'straight after the header (a known writer\'s habit): taken as 5-6-5',
            70, 46, (0xF800, 0x07E0, 0x001F, 0), 40, seed=10)
    sixteen('info40_bi_rgb_555', 'BITMAPINFOHEADER at 16 bits BI_RGB: 5-5-5 without masks',
            33, 21, (0x7C00, 0x03E0, 0x001F, 0), 40, seed=11, compression=0)

    # -- damaged ones: each must be refused as 'Bitmap image is not valid'
    def bad(name, purpose, data):
        s.add('bmp/malformed/%s.bmp' % name, purpose, data)

    stream = bytes([0x40, 0x12, 0xFF, 0x34]) * 600  # runs, never an end of bitmap
    bad('rle4_huge_short_stream',
        'BI_RLE4 claiming 131168x4096 with a 2400-byte stream: refused before any allocation',
        bmp_file(info_header(131168, 4096, 4, 2, 0, 0) + palette_bytes(colours(16)), stream))
    w, h = 16, 16
    stream = rle_encode([[x % 4 for x in range(w)] for _ in range(h)], four=False)
    bad('rle8_no_end_code', 'BI_RLE8 16x16 whose stream stops before its end-of-bitmap code',
        bmp_file(info_header(w, h, 8, 1, 0, 4) + palette_bytes(colours(4)), stream[:-2]))
    hd = info_header(1073741826, -1, 16, 3, 530, 42, size=56,
                     masks=(0x787878F5, 0x7840789A, 0x20202C78, 0x20202020))
    hd = hd[:12] + u16(28) + hd[14:]  # planes 28
    bad('v3_56_garbage_offbits_past_end',
        '72 bytes: 56-byte header at 16 bits bitfields with planes 28, a width of 2^30, '
        'overlapping masks and bfOffBits far past the end',
        b'BM' + u32(82) + u16(0, 0) + u32(32886) + hd + b'\x20' * 2)
    w, h = 126, 48
    pic = scene(w, h)
    bits = pack_rows(w, h, 24, lambda x, y: (pic[y][x][0] << 16) | pic[y][x][2])
    bad('unknown_compression',
        '24 bits with compression 0x98FF00C7 and a huge clrUsed, bfSize wrong',
        bmp_file(info_header(w, h, 24, 0x98FF00C7, len(bits), 1124073472) + bytes(192), bits,
                 bf_size=13376310))
    bad('clrused_2g_truncated',
        '4 bits with clrUsed 2147483664 (more than 16), the file cut after 16 palette entries',
        b'BM' + u32(630) + u16(0, 0) + u32(118)
        + info_header(32, 32, 4, 0, 512, 2147483664) + palette_bytes(colours(16)))
    bad('xbm_text_named_bmp',
        'an X11 bitmap (XBM) text file with a .bmp name: loading by extension says not valid',
        b'#define snap_width 16\n#define snap_height 16\nstatic unsigned char snap_bits[] = {\n'
        b'   0x00, 0x00, 0xfc, 0x3f, 0x04, 0x20, 0xf4, 0x2f, 0x14, 0x28, 0xd4, 0x2b, 0x54, 0x2a,\n'
        b'   0x54, 0x2a, 0xd4, 0x2b, 0x14, 0x28, 0xf4, 0x2f, 0x04, 0x20, 0xfc, 0x3f, 0x00, 0x00,\n'
        b'   0x00, 0x00, 0x00, 0x00};\n')
    bad('text_starting_bm',
        'a text file that happens to start with "BM": the signature alone is not a bitmap',
        b'BM notes for the screenshots folder: keep the originals, name copies by date.\n'
        b'Captures of the second monitor go in their own folder.\n' * 3)


# ---- icons ----------------------------------------------------------------------------------

def icon_dib(w, h, bits, value, cols=(), mask=None, size_image=True):
    """An icon entry's DIB: header with twice the height, palette, colour rows and AND mask
    rows (mask(x, y) True: transparent), all bottom-up."""
    cols = list(cols)
    colour = pack_rows(w, h, bits, value)
    and_mask = pack_rows(w, h, 1, (lambda x, y: 1 if mask(x, y) else 0) if mask else
                         (lambda x, y: 0))
    si = len(colour) + len(and_mask) if size_image else 0
    hd = info_header(w, 2 * h, bits, 0, si, len(cols))
    return hd + palette_bytes(cols) + colour + and_mask


def icon_expected(w, h, bits, pixel, mask):
    """pixel(x, y) gives RGBA as stored (32 bits) or the palette colour."""
    px = [[pixel(x, y) for x in range(w)] for y in range(h)]
    own_alpha = bits == 32 and any(p[3] for row in px for p in row)
    out = []
    for y in range(h):
        row = []
        for x in range(w):
            r, g, b, a = px[y][x]
            if own_alpha:
                row.append((r, g, b, a))
            elif mask and mask(x, y):
                row.append((0, 0, 0, 0))
            else:
                row.append((r, g, b, 255))
        out.append(row)
    return out


class Entry:
    """One icon entry: its bytes, the directory's claims, and how it is meant to look."""

    def __init__(self, data, w, h, bits, expected, dir_w=None, dir_h=None, dir_colours=0,
                 planes=1, dir_bits=None):
        self.data, self.w, self.h, self.bits, self.expected = data, w, h, bits, expected
        self.dir_w = w if dir_w is None else dir_w
        self.dir_h = h if dir_h is None else dir_h
        self.dir_colours = dir_colours
        self.planes = planes
        self.dir_bits = bits if dir_bits is None else dir_bits


def bmp_entry(w, h, bits, seed=0, mask=None, **kw):
    if bits <= 8:
        cols = colours(1 << bits, seed=seed)
        idx = [[(x // 2 + y + seed) % (1 << bits) for x in range(w)] for y in range(h)]
        data = icon_dib(w, h, bits, lambda x, y: idx[y][x], cols, mask)
        exp = icon_expected(w, h, bits, lambda x, y: cols[idx[y][x]], mask)
        dir_colours = (1 << bits) if bits < 8 else 0
    else:
        pic = scene(w, h, alpha=bits == 32, seed=seed)
        if bits == 24:
            data = icon_dib(w, h, 24, lambda x, y: (pic[y][x][0] << 16) | (pic[y][x][1] << 8)
                            | pic[y][x][2], mask=mask)
        else:
            data = icon_dib(w, h, 32, lambda x, y: (pic[y][x][3] << 24) | (pic[y][x][0] << 16)
                            | (pic[y][x][1] << 8) | pic[y][x][2], mask=mask)
        exp = icon_expected(w, h, bits, lambda x, y: pic[y][x], mask)
        dir_colours = 0
    kw.setdefault('dir_colours', dir_colours)
    return Entry(data, w, h, bits, exp, **kw)


def png_entry(w, h, seed=0, **kw):
    pic = scene(w, h, alpha=True, seed=seed)
    return Entry(png_rgba(pic), w, h, 32, pic, **kw)


def ico_file(entries, kind=1, hotspots=None):
    out = u16(0, kind, len(entries))
    at = 6 + 16 * len(entries)
    body = b''
    for i, e in enumerate(entries):
        if kind == 2:
            hx, hy = hotspots[i]
            planes, bits = hx, hy
        else:
            planes, bits = e.planes, e.dir_bits
        out += bytes([e.dir_w & 255, e.dir_h & 255, e.dir_colours, 0]) + u16(planes, bits)
        out += u32(len(e.data), at + len(body))
        body += e.data
    return out + body


def choose(entries):
    """The entry drawn, by the documented rule (worked out here on its own)."""
    exact = [i for i, e in enumerate(entries) if (e.w, e.h) == (32, 32)]
    if exact:
        return max(exact, key=lambda i: (entries[i].bits, -i))
    larger = [i for i, e in enumerate(entries) if e.w >= 32 and e.h >= 32]
    if larger:
        return min(larger, key=lambda i: (entries[i].w * entries[i].h, -entries[i].bits, i))
    return max(range(len(entries)), key=lambda i: (entries[i].w * entries[i].h,
                                                    entries[i].bits, -i))


def ico_samples(s):
    def icon(folder, name, purpose, entries, kind=1, hotspots=None):
        ext = 'cur' if kind == 2 else 'ico'
        s.add('ico/%s/%s.%s' % (folder, name, ext), purpose, ico_file(entries, kind, hotspots))
        s.add('ico/expected/%s.png' % name, 'the entry drawn from ico/%s/%s.%s' % (folder, name, ext),
              png_rgba(entries[choose(entries)].expected))

    ring = lambda w, h: (lambda x, y: (x - w / 2 + 0.5) ** 2 + (y - h / 2 + 0.5) ** 2 > (w / 2) ** 2)
    checker = lambda x, y: (x // 4 + y // 4) % 2 == 1

    icon('valid', 'two_4bpp_dir_bits0',
         '32x32 and 16x16 at 4 bits; the directory gives planes and bit count 0: the entries\' '
         'own headers decide',
         [bmp_entry(32, 32, 4, 1, ring(32, 32), planes=0, dir_bits=0),
          bmp_entry(16, 16, 4, 2, ring(16, 16), planes=0, dir_bits=0)])
    icon('valid', 'cursor_1bpp_hotspot_16_23',
         'cursor 32x32 at 1 bit with an AND mask; the hot spot 16,23 sits where an icon keeps '
         'planes and bit count',
         [bmp_entry(32, 32, 1, 0, checker, dir_colours=0)], kind=2, hotspots=[(16, 23)])
    icon('valid', 'one_16_1bpp', '16x16 at 1 bit with an AND mask, biSizeImage 0',
         [Entry(icon_dib(16, 16, 1, lambda x, y: (x ^ y) & 1, colours(2), ring(16, 16),
                         size_image=False), 16, 16, 1,
                icon_expected(16, 16, 1, lambda x, y: colours(2)[(x ^ y) & 1], ring(16, 16)),
                dir_colours=2)])
    icon('valid', 'odd_23x42_24bpp_mask',
         '23x42 (not square, odd width) at 24 bits with an AND mask: the mask is applied',
         [bmp_entry(23, 42, 24, 3, lambda x, y: x < 3 or y > 38)])
    transparent_frame = lambda x, y: not (6 <= x < 26 and 6 <= y < 26)
    icon('valid', 'frame_32_24bpp_mask_624',
         '32x32 at 24 bits whose AND mask clears the 624 pixels outside the centred 20x20 '
         'square (a 24-bit entry has no alpha: the mask decides)',
         [bmp_entry(32, 32, 24, 4, transparent_frame)])
    icon('valid', 'six_with_png256',
         '6 entries: 32 and 16 at 4 bits, a 256x256 PNG, 48, 32 and 16 at 8 bits; the deeper '
         '32x32 (8 bits) is drawn',
         [bmp_entry(32, 32, 4, 1), bmp_entry(16, 16, 4, 2), png_entry(256, 256, 3, dir_w=0, dir_h=0),
          bmp_entry(48, 48, 8, 4), bmp_entry(32, 32, 8, 5), bmp_entry(16, 16, 8, 6)])
    icon('valid', 'nine_three_depths',
         '9 entries, 48/32/16 at 4, 8 and 32 bits: the 32x32 at 32 bits is drawn',
         [bmp_entry(n, n, b, i) for i, (b, n) in
          enumerate((b, n) for b in (4, 8, 32) for n in (48, 32, 16))])
    eighteen = [bmp_entry(n, n, 4, i) for i, n in enumerate((48, 32, 24, 16))]
    eighteen.append(png_entry(256, 256, 4, dir_w=0, dir_h=0))
    eighteen += [bmp_entry(n, n, 8, 10 + i) for i, n in enumerate((48, 32, 24, 16))]
    eighteen += [bmp_entry(n, n, 32, 20 + i) for i, n in
                 enumerate((128, 96, 80, 72, 64, 48, 32, 24, 16))]
    icon('valid', 'eighteen_entries',
         '18 entries at many sizes and depths (4, 8 and 32 bits, a 256x256 PNG): the 32x32 at '
         '32 bits, the 16th, is drawn',
         eighteen)
    icon('valid', 'png256_and_32x24',
         'a 256x256 PNG and a 32x24 32-bit entry: 32x24 is not larger than 32x32 both ways, so '
         'the PNG, the closest larger, is drawn',
         [png_entry(256, 256, 5, dir_w=0, dir_h=0), bmp_entry(32, 24, 32, 6)])
    icon('valid', 'cursor_32x24_32bpp_hotspot_3_5', 'cursor 32x24 at 32 bits, hot spot 3,5',
         [bmp_entry(32, 24, 32, 7)], kind=2, hotspots=[(3, 5)])

    pal = colours(16, seed=8)
    idx = [[(x // 4 + y // 4) % 16 for x in range(32)] for y in range(32)]
    icon('odd', 'png_dir_says_256',
         'one PNG entry (32x32, 4-bit palette) whose directory says 256x256 (0, 0): the PNG '
         'decides',
         [Entry(png_palette4(idx, pal), 32, 32, 32, [[pal[v] for v in row] for row in idx],
                dir_w=0, dir_h=0)])

    def bad(name, purpose, data):
        s.add('ico/malformed/%s.ico' % name, purpose, data)

    bad('directory_cut', '8 bytes: type 2, count 79, the directory cut off',
        u16(0, 2, 79) + b'\0\0')
    bad('count_without_directory', '6 bytes: count 4 and no directory', u16(0, 1, 4))
    bad('entry_offset_2g', 'an entry at offset 0x7fffffff with bit count 156 and planes 40092',
        u16(0, 1, 1) + bytes([60, 0, 156, 156]) + u16(40092, 156) + u32(12, 0x7FFFFFFF)
        + bytes(120))
    e = bmp_entry(16, 16, 4, 1)
    bad('dib_compression_56832',
        '16x16 at 4 bits whose DIB says compression 56832 (some readers draw it anyway)',
        ico_file([Entry(e.data[:16] + u32(56832) + e.data[20:], 16, 16, 4, None,
                        dir_colours=16)]))
    bad('dib_huge_height',
        'the directory says 16x16, the DIB 233x9175072: refused, not drawn from the directory',
        ico_file([Entry(e.data[:4] + i32(233, 9175072) + e.data[12:], 16, 16, 4, None,
                        dir_colours=16)]))
    bad('png_entry_cut', 'a PNG entry cut in its image data',
        ico_file([Entry(png_rgba(scene(32, 32, True))[:90], 32, 32, 32, None)]))


# ---- EMF ------------------------------------------------------------------------------------

def rgb(r, g, b):
    return r | (g << 8) | (b << 16)


STOCK = 0x80000000
WHITE_BRUSH, NULL_BRUSH, BLACK_PEN, NULL_PEN = STOCK, STOCK + 5, STOCK + 7, STOCK + 8
DEFAULT_PALETTE, DEFAULT_GUI_FONT = STOCK + 15, STOCK + 17


def emr(kind, payload=b''):
    payload = pad4(payload)
    return u32(kind, 8 + len(payload)) + payload


def rect_region(rects):
    """RegionData: a header then the rectangles."""
    lo = [min(r[i] for r in rects) for i in (0, 1)]
    hi = [max(r[i] for r in rects) for i in (2, 3)]
    return u32(32, 1, len(rects), 16 * len(rects)) + i32(*lo, *hi) + b''.join(i32(*r) for r in rects)


def packed_dib(w, h, bits=24, seed=0):
    """A packed DIB (header, palette, bits) of the scene picture."""
    pic = scene(w, h, seed=seed)
    if bits == 24:
        return (info_header(w, h, 24),
                pack_rows(w, h, 24, lambda x, y: (pic[y][x][0] << 16) | (pic[y][x][1] << 8)
                          | pic[y][x][2]))
    cols = colours(1 << bits, seed=seed)
    return (info_header(w, h, bits, clr_used=1 << bits) + palette_bytes(cols),
            pack_rows(w, h, bits, lambda x, y: (x + y + seed) % (1 << bits)))


class Emf:
    """Records of one EMF, with object handles taken and given back as a writer would."""

    def __init__(self):
        self.recs = []
        self.used = set()
        self.most = 0

    def add(self, kind, payload=b''):
        self.recs.append(emr(kind, payload))

    def raw(self, record):
        self.recs.append(record)

    def handle(self):
        h = 1
        while h in self.used:
            h += 1
        self.used.add(h)
        self.most = max(self.most, h)
        return h

    def delete(self, h):
        self.add(40, u32(h))
        self.used.discard(h)

    def select(self, h):
        self.add(37, u32(h))

    def pen(self, colour, width=0, style=0):
        h = self.handle()
        self.add(38, u32(h, style) + i32(width, 0) + u32(colour))
        return h

    def brush(self, colour, style=0, hatch=0):
        h = self.handle()
        self.add(39, u32(h, style, colour, hatch))
        return h

    def font(self, height, face='DejaVu Sans', weight=400, italic=0, escapement=0):
        h = self.handle()
        name = face.encode('utf-16-le').ljust(64, b'\0')[:64]
        self.add(82, u32(h) + i32(height, 0, escapement, escapement, weight)
                 + bytes([italic, 0, 0, 1, 0, 0, 0, 0]) + name)
        return h

    def text(self, x, y, string, dx=None, wide=True, options=0, y_scale=1.0, clip=None):
        data = string.encode('utf-16-le' if wide else 'latin-1')
        n = len(string)
        off_string = 76
        body = pad4(data)
        off_dx = off_string + len(body) if dx else 0
        rcl = clip or (0, 0, -1, -1)
        rec = (i32(0, 0, -1, -1) + u32(1) + f32(1.0, y_scale) + i32(x, y)
               + u32(n, off_string, options) + i32(*rcl) + u32(off_dx) + body)
        if dx:
            rec += i32(*dx)
        self.add(84 if wide else 83, rec)

    def poly(self, kind, points, small=False):
        flat = [c for p in points for c in p]
        self.add(kind, i32(0, 0, -1, -1) + u32(len(points)) + (i16 if small else i32)(*flat))

    def polypoly(self, kind, polys, small=False):
        flat = [c for poly in polys for p in poly for c in p]
        self.add(kind, i32(0, 0, -1, -1) + u32(len(polys), sum(len(q) for q in polys))
                 + u32(*[len(q) for q in polys]) + (i16 if small else i32)(*flat))

    def stretch_dib(self, dest, src_size, dib, rop=0x00CC0020):
        hd, bits = dib
        x, y, cx, cy = dest
        fixed = 80
        self.add(81, i32(0, 0, -1, -1) + i32(x, y, 0, 0, src_size[0], src_size[1])
                 + u32(fixed, len(hd), fixed + len(hd), len(bits), 0, rop) + i32(cx, cy)
                 + hd + bits)

    def file(self, bounds, frame, device_px, device_mm, header=108, description=None,
             micrometres=None, handles=None, extra=b''):
        """The header (88, 100 or 108 bytes and a description) with the records and EOF."""
        desc = (description + '\0\0').encode('utf-16-le') if description else b''
        head_size = header + len(pad4(desc))
        body = b''.join(self.recs) + emr(14, u32(0, 16, 20))
        nhandles = self.most + 1 if handles is None else handles
        hd = u32(1, head_size) + i32(*bounds) + i32(*frame)
        hd += u32(0x464D4520, 0x10000, head_size + len(body), len(self.recs) + 2)
        hd += u16(nhandles, 0) + u32(len(desc) // 2, header if desc else 0, 0)
        hd += i32(*device_px) + i32(*device_mm)
        if header >= 100:
            hd += u32(0, 0, 0)
        if header >= 108:
            hd += i32(*(micrometres or (device_mm[0] * 1000, device_mm[1] * 1000)))
        assert len(hd) == header
        return hd + pad4(desc) + body


# The reference device of most samples: 1200 pixels an inch on a letter page.
DEV_PX, DEV_MM = (10205, 13181), (216, 279)
KX, KY = DEV_PX[0] / DEV_MM[0], DEV_PX[1] / DEV_MM[1]  # device pixels per mm

MAPPING_MODES = {  # name: (mode, logical units per mm, y up)
    'text': (1, None, False),
    'lometric': (2, 10.0, True),
    'himetric': (3, 100.0, True),
    'loenglish': (4, 100 / 25.4, True),
    'hienglish': (5, 1000 / 25.4, True),
    'twips': (6, 1440 / 25.4, True),
    'anisotropic': (8, None, False),
}

# Where the mapping-mode picture puts its parts (mm from the top left of its 297 x 210 mm page):
# the test looks at these spots.
MM_PROBES = {'blue': (70, 55), 'red': (210, 45), 'yellow': (200, 130), 'white': (285, 60)}


def mapping_mode_picture(name):
    """One drawing under one mapping mode: a blue rectangle, a red path triangle, a green
    zigzag, a yellow path pentagon, a bitmap and two lines of text, on a 297 x 210 mm page.
    Window and viewport origins are set (and cancel out); in the fixed modes the extents are
    set to values that must not count."""
    mode, per_mm, y_up = MAPPING_MODES[name]
    page_w, page_h = 297, 210
    vp_org = (2000, 1000)
    if mode == 1:
        sx = sy = 1.0  # logical units per device pixel
        win_ext, vp_ext = (1000, 1000), (50, 70)
    elif mode == 8:
        win_ext = (29700, 42000)
        vp_ext = (round(page_w * KX), round(page_h * KY))
        sx, sy = win_ext[0] / vp_ext[0], win_ext[1] / vp_ext[1]
    else:
        sx, sy = per_mm / KX, per_mm / KY
        win_ext, vp_ext = (1000, 1000), (50, 70)
    dy = -page_h * KY if y_up else 0.0  # y-up pictures lie above their origin

    def dev(X, Y):
        return X * KX, Y * KY + dy

    def P(X, Y):
        x, y = dev(X, Y)
        return (round(x * sx), round(-y * sy if y_up else y * sy))

    def L(mm):  # a length along y in logical units
        return round(mm * KY * sy)

    win_org = (round(vp_org[0] * sx), round(-vp_org[1] * sy if y_up else vp_org[1] * sy))
    e = Emf()
    e.add(17, u32(mode))
    e.add(10, i32(*win_org))
    e.add(12, i32(*vp_org))
    e.add(9, i32(*win_ext))
    e.add(11, i32(*vp_ext))
    e.add(18, u32(1))  # TRANSPARENT
    e.add(58, u32(8))  # SETMITERLIMIT
    e.add(19, u32(2))  # WINDING
    e.add(21, u32(3))  # COLORONCOLOR
    e.select(BLACK_PEN)
    blue = e.brush(rgb(0, 90, 220))
    e.select(blue)
    a, b = P(20, 20), P(120, 90)
    e.add(43, i32(a[0], a[1], b[0], b[1]))
    e.select(WHITE_BRUSH)
    e.delete(blue)
    red = e.brush(rgb(220, 20, 20))
    e.select(red)
    e.add(59)
    for i, (X, Y) in enumerate(((150, 20), (270, 20), (210, 100))):
        e.add(27 if i == 0 else 54, i32(*P(X, Y)))
    e.add(61)
    e.add(60)
    e.add(63, i32(0, 0, -1, -1))
    green = e.pen(rgb(0, 160, 0), width=round(0.8 * KX * sx))
    e.select(green)
    e.add(27, i32(*P(20, 110)))
    for k in range(1, 13):
        e.add(54, i32(*P(20 + k * 21, 150 if k % 2 else 110)))
    e.select(BLACK_PEN)
    e.delete(green)
    yellow = e.brush(rgb(250, 210, 0))
    e.select(yellow)
    e.add(59)
    for i, (X, Y) in enumerate(((150, 115), (200, 105), (250, 115), (240, 150), (160, 150))):
        e.add(27 if i == 0 else 54, i32(*P(X, Y)))
    e.add(61)
    e.add(60)
    e.add(63, i32(0, 0, -1, -1))
    e.select(WHITE_BRUSH)
    e.delete(red)
    e.delete(yellow)
    x0, y0 = P(20, 160)
    x1, y1 = P(100, 200)
    e.stretch_dib((x0, y0, x1 - x0, y1 - y0), (16, 8), packed_dib(16, 8, seed=3))
    e.add(22, u32(0))  # TA_TOP | TA_LEFT
    for text, (X, Y), size in (('Snapholme', (130, 165), 10), ('mapping', (130, 185), 6)):
        f = e.font(-L(size))
        e.select(f)
        e.add(24, u32(rgb(20, 20, 60)))
        x, y = P(X, Y)
        step = round(size * 0.62 * KX * sx)
        e.text(x, y, text, dx=[step] * len(text), y_scale=-1.0 if y_up else 1.0)
        e.select(DEFAULT_GUI_FONT)
        e.delete(f)
    top = -round(page_h * KY) if y_up else 0
    frame_top = -(page_h * 100 - 1) if y_up else 0
    return e.file((0, top, round(page_w * KX) - 1, top + round(page_h * KY) - 1),
                  (0, frame_top, page_w * 100 - 1, frame_top + page_h * 100 - 1),
                  DEV_PX, DEV_MM, description='Snapholme32 tests\0mapping mode ' + name)


def many_kinds_emf():
    """Nearly every record kind the player reads, each used once or twice, on a 100 x 200 mm
    page of a 1024 x 768 reference screen."""
    e = Emf()
    e.add(17, u32(8))  # ANISOTROPIC: 10 logical units a pixel
    e.add(9, i32(3200, 6400))
    e.add(11, i32(320, 640))
    e.add(10, i32(0, 0))
    e.add(12, i32(0, 0))
    e.add(13, i32(0, 0))  # SETBRUSHORGEX
    e.add(16, u32(0))  # SETMAPPERFLAGS
    e.add(98, u32(1))  # SETICMMODE
    e.add(115, u32(0))  # SETLAYOUT
    e.add(18, u32(2))  # OPAQUE
    e.add(25, u32(rgb(240, 240, 200)))  # SETBKCOLOR
    e.add(19, u32(1))  # ALTERNATE
    e.add(57, u32(2))  # SETARCDIRECTION clockwise
    e.add(58, u32(10))
    pal = 1
    e.add(49, u32(pal) + u16(0x300, 4) + b''.join(bytes(c[:3]) + b'\0' for c in colours(4)))
    e.used.add(pal)
    e.most = max(e.most, pal)
    e.add(48, u32(pal))  # SELECTPALETTE
    e.add(52)  # REALIZEPALETTE
    e.add(48, u32(DEFAULT_PALETTE))
    e.delete(pal)
    pen = e.pen(rgb(0, 0, 128), width=20)
    e.select(pen)
    brush = e.brush(rgb(120, 200, 255))
    e.select(brush)
    e.add(43, i32(100, 100, 1500, 900))  # RECTANGLE
    e.add(44, i32(1700, 100, 3100, 900, 300, 200))  # ROUNDRECT
    e.add(42, i32(100, 1000, 1500, 1800))  # ELLIPSE
    e.add(45, i32(1700, 1000, 3100, 1800, 3100, 1400, 1700, 1400))  # ARC
    e.add(46, i32(1700, 1000, 3100, 1800, 1700, 1400, 3100, 1400))  # CHORD
    e.add(47, i32(100, 1900, 1500, 2700, 1500, 2300, 800, 1900))  # PIE
    e.add(27, i32(1700, 2300))
    e.add(55, i32(1700, 1900, 3100, 2700, 1700, 2300, 3100, 2300))  # ARCTO
    e.add(41, i32(2400, 2300) + u32(300) + f32(0.0, 270.0))  # ANGLEARC
    e.add(15, i32(50, 50) + u32(rgb(255, 0, 0)))  # SETPIXELV
    e.poly(3, [(100, 2800), (1500, 2800), (800, 3600)])  # POLYGON
    e.poly(4, [(1700, 2800), (3100, 3600), (1700, 3600)])  # POLYLINE
    e.poly(2, [(100, 3700), (600, 3500), (1000, 4300), (1500, 3700)])  # POLYBEZIER
    e.add(27, i32(1700, 3700))
    e.poly(5, [(2000, 3500), (2700, 4300), (3100, 3700)])  # POLYBEZIERTO
    e.poly(6, [(3100, 4300), (1700, 4300)])  # POLYLINETO
    e.polypoly(8, [[(100, 4400), (700, 4400), (400, 5000)],
                   [(800, 4400), (1500, 4400), (1100, 5000)]])  # POLYPOLYGON
    e.polypoly(7, [[(1700, 4400), (3100, 5000)], [(1700, 5000), (3100, 4400)]])  # POLYPOLYLINE
    e.poly(86, [(100, 5100), (700, 5100), (400, 5500)], small=True)  # POLYGON16
    e.poly(87, [(800, 5100), (1500, 5500), (800, 5500)], small=True)  # POLYLINE16
    e.poly(85, [(1700, 5100), (2100, 5500), (2700, 5000), (3100, 5500)], small=True)
    e.add(27, i32(100, 5600))
    e.poly(88, [(400, 5700), (800, 5600), (1200, 6000)], small=True)  # POLYBEZIERTO16
    e.poly(89, [(1500, 6000), (100, 6000)], small=True)  # POLYLINETO16
    e.polypoly(91, [[(1700, 5600), (2300, 5600), (2000, 6000)],
                    [(2400, 5600), (3100, 5600), (2700, 6000)]], small=True)
    e.polypoly(90, [[(1700, 6100), (3100, 6300)], [(1700, 6300), (3100, 6100)]], small=True)
    pts = [(100, 6100), (500, 6100), (500, 6300), (900, 6300)]
    types = bytes([6, 2, 2, 3])  # MOVETO, LINETO, LINETO, LINETO|CLOSE
    e.add(56, i32(0, 0, -1, -1) + u32(4) + i32(*[c for p in pts for c in p]) + types)
    e.add(92, i32(0, 0, -1, -1) + u32(4) + i16(*[c for p in pts for c in p]) + types)
    # paths
    e.add(59)
    e.add(27, i32(200, 300))
    e.add(54, i32(1400, 300))
    e.add(54, i32(800, 800))
    e.add(61)
    e.add(60)
    e.add(62, i32(0, 0, -1, -1))  # FILLPATH
    e.add(59)
    e.add(43, i32(1800, 200, 3000, 800))
    e.add(60)
    e.add(65)  # FLATTENPATH
    e.add(64, i32(0, 0, -1, -1))  # STROKEPATH
    e.add(59)
    e.add(42, i32(200, 1100, 1400, 1700))
    e.add(60)
    e.add(66)  # WIDENPATH
    e.add(63, i32(0, 0, -1, -1))
    e.add(59)
    e.add(43, i32(0, 0, 10, 10))
    e.add(68)  # ABORTPATH
    # clipping, transforms and saved states
    e.add(33)  # SAVEDC
    e.add(59)
    e.add(42, i32(1800, 1100, 3000, 1700))
    e.add(60)
    e.add(67, u32(1))  # SELECTCLIPPATH, RGN_AND
    e.add(43, i32(1700, 1000, 3100, 1800))
    e.add(34, i32(-1))  # RESTOREDC
    e.add(33)
    e.add(30, i32(100, 100, 800, 900))  # INTERSECTCLIPRECT
    e.add(29, i32(300, 300, 500, 500))  # EXCLUDECLIPRECT
    e.add(26, i32(20, 20))  # OFFSETCLIPRGN
    e.add(28)  # SETMETARGN
    e.add(34, i32(-1))
    e.add(33)
    e.add(35, f32(0.9, 0.1, -0.1, 0.9, 30.0, 10.0))  # SETWORLDTRANSFORM
    e.add(36, f32(1, 0, 0, 1, 5, 5) + u32(2))  # MODIFYWORLDTRANSFORM, left multiply
    e.add(43, i32(2000, 6400, 2600, 6800))
    e.add(36, f32(1, 0, 0, 1, 0, 0) + u32(1))  # identity
    e.add(34, i32(-1))
    e.add(31, i32(1, 1, 1, 1))  # SCALEVIEWPORTEXTEX (no change)
    e.add(32, i32(2, 2, 3, 3))  # SCALEWINDOWEXTEX (no change)
    # regions
    region = rect_region([(10, 650, 60, 680), (70, 650, 120, 690)])
    e.add(75, u32(len(region), 5) + region)  # EXTSELECTCLIPRGN, RGN_COPY
    e.add(75, u32(0, 5))  # back to no clip
    rbrush = e.brush(rgb(200, 0, 120))
    e.add(71, i32(0, 0, -1, -1) + u32(len(region), rbrush) + region)  # FILLRGN
    e.add(72, i32(0, 0, -1, -1) + u32(len(region), rbrush) + i32(2, 2) + region)  # FRAMERGN
    e.add(74, i32(0, 0, -1, -1) + u32(len(region)) + region)  # PAINTRGN
    region2 = rect_region([(200, 650, 230, 690)])
    e.add(73, i32(0, 0, -1, -1) + u32(len(region2)) + region2)  # INVERTRGN
    e.delete(rbrush)
    # pens, brushes from bitmaps, raster operations
    xpen = e.handle()
    e.add(95, u32(xpen, 0, 0, 0, 0) + u32(0x00010000 | 0x2000 | 0x0200 | 7, 30, 0,
                                              rgb(0, 100, 0), 0, 2) + u32(40, 20))
    e.select(xpen)
    e.add(27, i32(100, 6500))
    e.add(54, i32(1500, 6500))
    e.select(pen)
    e.delete(xpen)
    hd, bits = packed_dib(8, 8, bits=1, seed=1)
    mono = e.handle()
    e.add(93, u32(mono, 0, 32, len(hd), 32 + len(hd), len(bits)) + hd + bits)
    e.select(mono)
    e.add(43, i32(100, 6600, 700, 6900))
    hd, bits = packed_dib(8, 8, bits=4, seed=2)
    pattern = e.handle()
    e.add(94, u32(pattern, 0, 32, len(hd), 32 + len(hd), len(bits)) + hd + bits)
    e.select(pattern)
    e.add(43, i32(800, 6600, 1400, 6900))
    e.select(brush)
    e.delete(mono)
    e.delete(pattern)
    e.add(20, u32(7))  # R2_XORPEN
    e.add(43, i32(1500, 6600, 1900, 6900))
    e.add(20, u32(13))  # R2_COPYPEN
    # bitmaps
    hd, bits = packed_dib(12, 6, seed=4)
    rec = i32(0, 0, -1, -1) + i32(100, 5950, 300, 150) + u32(0x00CC0020) + i32(0, 0)
    rec += f32(1, 0, 0, 1, 0, 0) + u32(0, 0, 100, len(hd), 100 + len(hd), len(bits))
    e.add(76, rec + hd + bits)  # BITBLT with a bitmap
    e.add(76, i32(0, 0, -1, -1) + i32(500, 5950, 200, 100) + u32(0x00F00021) + i32(0, 0)
          + f32(1, 0, 0, 1, 0, 0) + u32(0, 0, 0, 0, 0, 0))  # BITBLT as a pattern fill
    rec = i32(0, 0, -1, -1) + i32(800, 5950, 400, 150) + u32(0x00CC0020) + i32(0, 0)
    rec += f32(1, 0, 0, 1, 0, 0) + u32(0, 0, 108, len(hd), 108 + len(hd), len(bits)) + i32(12, 6)
    e.add(77, rec + hd + bits)  # STRETCHBLT
    hd8, bits8 = packed_dib(10, 5, bits=8, seed=5)
    e.add(80, i32(0, 0, -1, -1) + i32(2000, 5950, 0, 0, 10, 5)
          + u32(76, len(hd8), 76 + len(hd8), len(bits8), 0, 0, 5) + hd8 + bits8)
    e.stretch_dib((2300, 5950, 600, 300), (10, 5), (hd8, bits8))
    # text
    e.add(22, u32(24))  # TA_BASELINE
    e.add(24, u32(rgb(80, 0, 0)))
    f = e.font(-160, weight=700)
    e.select(f)
    e.text(100, 7200, 'Many kinds', dx=[100] * 10)
    e.text(1700, 7200, 'ANSI text', wide=False)
    # POLYTEXTOUTW: two strings
    s1, s2 = 'one'.encode('utf-16-le'), 'two'.encode('utf-16-le')
    base = 40 + 2 * 40
    rec = i32(0, 0, -1, -1) + u32(1) + f32(1, 1) + u32(2)
    rec += i32(100, 7600) + u32(3, base, 0) + i32(0, 0, -1, -1) + u32(0)
    rec += i32(900, 7600) + u32(3, base + 8, 0) + i32(0, 0, -1, -1) + u32(0)
    e.add(97, rec[:] + pad4(s1) + pad4(s2))
    e.select(DEFAULT_GUI_FONT)
    e.delete(f)
    e.add(70, u32(8) + b'snap\0\0\0\0')  # a private comment
    e.select(BLACK_PEN)
    e.select(WHITE_BRUSH)
    e.delete(pen)
    e.delete(brush)
    return e.file((0, 0, 319, 639), (0, 0, 10000, 20000), (1024, 768), (320, 240),
                  description='Snapholme32 tests\0many kinds')


def emfplus_only_emf():
    """Only EMF+ records inside comments (a header, fills and lines, end of file): nothing an
    EMF player draws."""
    def plus(kind, flags, data):
        return u16(kind, flags) + u32(12 + len(data), len(data)) + data

    def comment(*records):
        data = u32(0x2B464D45) + b''.join(records)
        return emr(70, u32(len(data)) + data)

    e = Emf()
    e.raw(comment(plus(0x4001, 0, u32(0xDBC01002, 0, 96, 96))))  # EmfPlusHeader, EMF+ only
    for k in range(40):
        rect = f32(100.0 + 20 * k, 100.0 + 10 * k, 300.0, 200.0)
        colour = u32(0xFF000000 | (k * 6 << 16) | 0x4080)
        e.raw(comment(plus(0x400A, 0x8000, colour + u32(1) + rect)))  # FillRects, solid colour
        e.raw(comment(plus(0x400D, 0, u32(2) + f32(0, 0, 1000.0 + k, 700.0))))  # DrawLines
    e.raw(comment(plus(0x4002, 0, b'')))  # EndOfFile
    return e.file((0, 0, 14030, 9920), (0, 0, 29699, 20999), DEV_PX, DEV_MM,
                  description='Snapholme32 tests\0EMF+ only')


def nhandles0_emf():
    """Stock objects only, nHandles 0 in the header, bounds and frame with a negative
    origin."""
    e = Emf()
    e.add(9, i32(60, 60))
    e.add(11, i32(60, 60))
    e.add(43, i32(-10, -10, 50, 50))
    return e.file((-10, -10, 50, 50), (-313, -313, 1563, 1563), (1024, 768), (320, 240),
                  header=108, description='Snapholme32 tests\0no handles', handles=0)


def tiny_emf():
    """A one-inch square (96x96): anisotropic mapping, stock objects, a stock palette, a
    private comment and a clip reset."""
    e = Emf()
    e.add(9, i32(102, 85))
    e.add(17, u32(8))
    e.add(9, i32(1000, 1000))
    e.add(10, i32(0, 0))
    e.add(11, i32(102, 85))
    e.select(BLACK_PEN)
    e.select(STOCK + 1)  # LTGRAY_BRUSH
    e.add(43, i32(100, 100, 900, 900))
    e.add(48, u32(DEFAULT_PALETTE))
    e.add(27, i32(100, 100))
    e.add(54, i32(900, 900))
    e.add(27, i32(900, 100))
    e.add(54, i32(100, 900))
    e.add(70, u32(12) + b'snapholme\0\0\0')
    e.add(75, u32(0, 5))
    return e.file((0, 0, 102, 85), (0, 0, 2539, 2539), (1280, 800), (320, 240), header=108)


def pie_chart_emf():
    """A poster of 88 labelled pie charts, 3187.5 x 4125 mm (12047x15591): over a thousand
    records, fonts made and deleted for every label, clipping and raster operations."""
    e = Emf()
    e.add(17, u32(8))
    e.add(9, i32(10200, 13200))
    e.add(11, i32(10200, 13200))
    font = None
    for row in range(11):
        for col in range(8):
            x, y = 100 + col * 1250, 100 + row * 1190
            e.add(33)
            e.add(30, i32(x - 50, y - 50, x + 1200, y + 1150))  # INTERSECTCLIPRECT
            e.add(18, u32(1 + (row + col) % 2))
            e.add(20, u32(13 if (row * col) % 5 else 4))  # COPYPEN, sometimes NOTCOPYPEN
            pen = e.pen(rgb(40, 40, 40), width=6)
            e.select(pen)
            total = 0
            for k, share in enumerate((30, 25, 20, 15, 10)):
                b = e.brush(rgb((k * 60 + row * 20) % 256, (k * 90 + col * 30) % 256,
                                (200 - k * 40) % 256))
                e.select(b)
                a0 = 2 * math.pi * total / 100
                a1 = 2 * math.pi * (total + share) / 100
                cx, cy, r = x + 500, y + 500, 450
                e.add(47, i32(cx - r, cy - r, cx + r, cy + r,
                              round(cx + r * math.cos(a0)), round(cy - r * math.sin(a0)),
                              round(cx + r * math.cos(a1)), round(cy - r * math.sin(a1))))
                e.select(WHITE_BRUSH)
                e.delete(b)
                total += share
            e.add(42, i32(x + 420, y + 420, x + 580, y + 580))
            e.select(BLACK_PEN)
            e.delete(pen)
            font = e.font(-120, weight=700 if col % 2 else 400)
            e.select(font)
            e.add(24, u32(rgb(0, 0, 0)))
            e.add(25, u32(rgb(255, 255, 220)))
            e.text(x + 100, y + 1000, 'Chart %d-%d' % (row, col))
            e.text(x + 100, y + 1080, 'share', wide=False)
            e.select(DEFAULT_GUI_FONT)
            e.delete(font)
            e.add(34, i32(-1))
            e.add(43, i32(x - 60, y - 60, x + 1210, y - 40))
    return e.file((0, 0, 10198, 13198), (0, 0, 318750, 412500), (1024, 768), (320, 240),
                  header=108)


def header88_emf():
    """The base 88-byte header (no pixel format, no micrometres), with a rotated and scaled
    world transform, saved states, a meta region, a public comment and ANSI text."""
    e = Emf()
    e.add(17, u32(1))
    e.add(18, u32(1))
    e.add(21, u32(3))
    e.add(22, u32(0))
    e.add(70, u32(16) + b'GDIC' + u32(0x40000004, 0, 0))  # a public comment, begin group
    pen = e.pen(rgb(0, 0, 0), width=3)
    e.select(pen)
    for k in range(6):
        b = e.brush(rgb(40 * k, 200 - 30 * k, 120))
        e.select(b)
        e.add(43, i32(40 + 140 * k, 40, 160 + 140 * k, 240))
        e.select(WHITE_BRUSH)
        e.delete(b)
    e.add(33)
    ang = math.radians(20)
    e.add(35, f32(math.cos(ang) * 1.2, math.sin(ang) * 1.2, -math.sin(ang) * 1.2,
                  math.cos(ang) * 1.2, 300.0, 250.0))
    b = e.brush(rgb(250, 120, 0))
    e.select(b)
    e.add(42, i32(0, 0, 300, 160))
    e.add(20, u32(7))
    e.add(43, i32(50, 40, 250, 120))
    e.add(20, u32(13))
    e.select(WHITE_BRUSH)
    e.delete(b)
    e.add(34, i32(-1))
    e.add(28)
    for k in range(18):
        e.add(27, i32(40 + 50 * k, 600))
        e.add(54, i32(60 + 50 * k, 640 - (k % 3) * 20))
    f = e.font(-40)
    e.select(f)
    e.add(24, u32(rgb(0, 0, 120)))
    e.text(60, 520, 'header of 88 bytes', wide=False)
    e.select(DEFAULT_GUI_FONT)
    e.delete(f)
    e.select(BLACK_PEN)
    e.delete(pen)
    e.add(70, u32(8) + b'GDIC' + u32(0x40000005))  # end group
    return e.file((0, 0, 946, 657), (0, 0, 25033, 17375), (1280, 1024), (338, 270), header=88)


def offset_frame_emf():
    """A small picture (145x108) whose bounds and frame lie far from the origin: world
    transforms set and modified, 16-bit polygons, a clip region, a bitmap drawn by BITBLT."""
    dev_px, um = (1366, 768), (481894, 271000)
    k = dev_px[0] / (um[0] / 1000.0)  # pixels per mm
    ox, oy = 11615, 11782
    e = Emf()
    e.add(17, u32(1))
    e.add(98, u32(1))
    e.add(115, u32(0))
    e.add(13, i32(ox, oy))
    e.add(33)
    region = rect_region([(ox + 5, oy + 5, ox + 105, oy + 75)])
    e.add(75, u32(len(region), 5) + region)
    for n in range(50):
        b = e.brush(rgb((n * 5) % 256, 80, 255 - (n * 5) % 256))
        e.select(b)
        e.select(NULL_PEN)
        e.add(35, f32(1, 0, 0, 1, ox, oy))
        e.add(36, f32(math.cos(n / 8.0), math.sin(n / 8.0), -math.sin(n / 8.0),
                      math.cos(n / 8.0), 55, 40) + u32(2))
        e.poly(86, [(0, 0), (40, -4), (40, 4)], small=True)
        e.select(WHITE_BRUSH)
        e.delete(b)
    e.add(35, f32(1, 0, 0, 1, 0, 0))
    e.add(34, i32(-1))
    e.select(BLACK_PEN)
    b = e.brush(rgb(0, 150, 0))
    e.select(b)
    e.polypoly(91, [[(ox + 0, oy + 80), (ox + 30, oy + 80), (ox + 15, oy + 105)],
                    [(ox + 35, oy + 80), (ox + 65, oy + 80), (ox + 50, oy + 105)]], small=True)
    e.select(WHITE_BRUSH)
    e.delete(b)
    hd, bits = packed_dib(20, 12, seed=6)
    rec = i32(0, 0, -1, -1) + i32(ox + 80, oy + 80, 20, 12) + u32(0x00CC0020) + i32(0, 0)
    rec += f32(1, 0, 0, 1, 0, 0) + u32(0, 0, 100, len(hd), 100 + len(hd), len(bits))
    e.add(76, rec + hd + bits)
    e.add(70, u32(4) + b'snap')
    bounds = (ox, oy, ox + 110, oy + 79)
    frame = tuple(round(v / k * 100) for v in (ox, oy, ox + 110, oy + 79))
    return e.file(bounds, frame, dev_px, (482, 271), header=108, micrometres=um)


def gradient_emf():
    """A gradient of 87 filled bezier paths, each with a brush of its own, on a 1200 dpi
    reference device (1814x1270)."""
    e = Emf()
    e.add(17, u32(1))
    e.add(18, u32(1))
    e.add(19, u32(1))
    e.add(20, u32(13))
    e.add(22, u32(24))
    e.add(24, u32(0))
    e.add(36, f32(1, 0, 0, 1, 0, 0) + u32(4))
    e.select(NULL_PEN)
    w, h = 22676, 15873
    for n in range(87):
        c = round(255 * n / 86)
        b = e.brush(rgb(c, 60 + c // 3, 255 - c))
        e.select(b)
        x0 = round(w * n / 87)
        x1 = round(w * (n + 1) / 87) + 30
        e.add(59)
        e.add(27, i32(x0, 0))
        e.poly(5, [(x0 + 100, h // 3), (x0 - 100, 2 * h // 3), (x0, h)])
        e.poly(5, [(x1, h), (x1, h), (x1, h)])
        e.poly(5, [(x1 - 100, 2 * h // 3), (x1 + 100, h // 3), (x1, 0)])
        e.add(61)
        e.add(60)
        e.add(62, i32(0, 0, -1, -1))
        e.select(WHITE_BRUSH)
        e.delete(b)
    e.add(70, u32(8) + b'gradient')
    return e.file((0, 0, w, h), (0, 0, 47999, 33599), DEV_PX, DEV_MM,
                  description='Snapholme32 tests\0gradient')


def patch(data, at, fmt, *values):
    b = bytearray(data)
    struct.pack_into(fmt, b, at, *values)
    return bytes(b)


def record_offsets(emf):
    """(offset, type, size) of every record after the header."""
    out = []
    off = struct.unpack_from('<I', emf, 4)[0]
    while off < len(emf):
        t, size = struct.unpack_from('<II', emf, off)
        out.append((off, t, size))
        off += size
    return out


def damaged_emfs():
    """Each made from a small valid picture by one change: (name, purpose, bytes)."""
    def base(extra=()):
        e = Emf()
        pen = e.pen(rgb(0, 0, 0), width=2)
        e.select(pen)
        b = e.brush(rgb(0, 200, 0))
        e.select(b)
        e.add(43, i32(10, 10, 200, 150))
        for rec in extra:
            e.raw(rec)
        e.select(BLACK_PEN)
        e.delete(pen)
        e.delete(b)
        return e.file((0, 0, 255, 191), (0, 0, 6773, 5080), (1024, 768), (320, 240),
                      description='Snapholme32 tests\0damaged')

    def text(string_bytes, n, off_string=76):
        rec = (i32(0, 0, -1, -1) + u32(1) + f32(1, 1) + i32(20, 20) + u32(n, off_string, 0)
               + i32(0, 0, -1, -1) + u32(0) + pad4(string_bytes))
        return emr(84, rec)

    good = base()
    out = []
    out.append(('header_size_past_end', 'the header record says 59296 bytes, more than the file',
                patch(good, 4, '<I', 59296)))
    out.append(('description_outside_header',
                'the description\'s offset (0xBE000058) points outside the header',
                patch(good, 64, '<I', 0xBE000058)))
    poly = emr(87, i32(0, 0, -1, -1) + u32(0x95000005) + i16(1, 1, 50, 50, 90, 10))
    out.append(('polyline16_count_past_record',
                'a POLYLINE16 whose point count (0x95000005) runs far past its record',
                base([poly])))
    out.append(('selectobject_index_past_handles',
                'SELECTOBJECT of object 9 where the header has room for 3',
                base([emr(37, u32(9))])))
    bad_size = bytearray(base([emr(43, i32(20, 20, 40, 40))]))
    for off, t, size in record_offsets(bytes(bad_size)):
        if t == 43 and size == 24 and off > 200:
            struct.pack_into('<I', bad_size, off + 4, 22)
            break
    bad_size = patch(bytes(bad_size), 56, '<H', 1)
    out.append(('record_size_not_multiple_of_4',
                'a record of 22 bytes (sizes are multiples of 4), and nHandles 1',
                bytes(bad_size)))
    out.append(('exttextoutw_null_string',
                'EXTTEXTOUTW with 5 characters whose string offset is 0',
                base([text('hello'.encode('utf-16-le'), 5, off_string=0)])))
    out.append(('exttextoutw_lone_surrogate', 'EXTTEXTOUTW text with a lone UTF-16 surrogate',
                base([text(u16(0x41, 0xD800, 0x42), 3)])))
    bad_plus = u32(0x2B464D45) + u16(0x7E12, 0) + u32(12, 0)
    out.append(('emfplus_unknown_type',
                'an EMF+ record of type 0x7E12 (no such type) with DataSize 0',
                base([emr(70, u32(len(bad_plus)) + bad_plus)])))
    region = rect_region([(0, 0, 10, 10)])
    region = region[:8] + u32(40) + region[12:]  # 40 rectangles claimed, one there
    out.append(('clip_region_count_past_data',
                'EXTSELECTCLIPRGN whose region claims 40 rectangles and holds one',
                base([emr(75, u32(len(region), 5) + region)])))
    out.append(('createpen_stock_index', 'CREATEPEN into stock object 1 (0x80000001)',
                base([emr(38, u32(0x80000001, 0) + i32(1, 0) + u32(0))])))
    out.append(('no_eof', 'the records stop without EOF', good[:-20]))
    out.append(('cut_in_a_record', 'the file ends inside the rectangle record',
                good[:record_offsets(good)[4][0] + 12]))
    return out


def emf_samples(s):
    for name in MAPPING_MODES:
        if name == 'text':
            purpose = ('the mapping-mode picture under MM_TEXT, 297 x 210 mm on a 1200 dpi '
                       'reference device (1122x794): rectangle, paths, lines, a bitmap, text')
        elif name == 'anisotropic':
            purpose = ('the same picture under MM_ANISOTROPIC, window and viewport extents '
                       'scaling x and y differently')
        else:
            purpose = ('the same picture under MM_%s: y up, bounds and frame at negative y, '
                       'extents set but not in force' % name.upper())
        s.add('emf/valid/mm_%s.emf' % name, purpose, mapping_mode_picture(name))
    s.add('emf/valid/many_kinds.emf',
          'nearly every record kind the player reads (shapes, 16- and 32-bit polys, paths, '
          'clips, regions, transforms, bitmaps, brushes from bitmaps, text), 100 x 200 mm '
          '(378x756)', many_kinds_emf())
    s.add('emf/valid/emfplus_only.emf',
          'EMF+ records only (in comments) and no EMF drawing: an EMF player draws nothing '
          '(1122x794)', emfplus_only_emf())
    s.add('emf/valid/nhandles0_negative_origin.emf',
          'header nHandles 0 (stock objects only), bounds and frame with a negative origin '
          '(71x71)', nhandles0_emf())
    s.add('emf/valid/tiny_inch.emf',
          'a 480-byte one-inch square (96x96): anisotropic mapping, stock objects and palette, '
          'a private comment, a clip reset', tiny_emf())
    s.add('emf/valid/pie_poster.emf',
          '88 labelled pie charts, over a thousand records, 12047x15591 (far above the cached '
          'rendering\'s size)', pie_chart_emf())
    s.add('emf/valid/header88.emf',
          'the base 88-byte header only; rotated world transform, saved states, meta region, '
          'public comments, ANSI text (946x657)', header88_emf())
    s.add('emf/valid/offset_frame.emf',
          'bounds and frame far from the origin (145x108): world transforms, 16-bit polygons, '
          'a clip region, BITBLT of a bitmap', offset_frame_emf())
    s.add('emf/valid/gradient_paths.emf',
          '87 filled bezier paths with a brush each, forming a gradient (1814x1270)',
          gradient_emf())
    for name, purpose, data in damaged_emfs():
        s.add('emf/malformed/%s.emf' % name, purpose, data)


# ---- WMF ------------------------------------------------------------------------------------

def wmr(func, payload=b''):
    if len(payload) % 2:
        payload += b'\0'
    return u32(3 + len(payload) // 2) + u16(func) + payload


class Wmf:
    """Records of one placeable WMF, with object slots taken and freed as GDI does."""

    def __init__(self):
        self.recs = []
        self.slots = []

    def add(self, func, payload=b''):
        self.recs.append(wmr(func, payload))

    def _slot(self):
        if None in self.slots:
            i = self.slots.index(None)
            self.slots[i] = True
        else:
            i = len(self.slots)
            self.slots.append(True)
        return i

    def pen(self, colour, width=0, style=0):
        self.add(0x02FA, u16(style) + i16(width, 0) + u32(colour))
        return self._slot()

    def brush(self, colour, style=0, hatch=0):
        self.add(0x02FC, u16(style) + u32(colour) + u16(hatch))
        return self._slot()

    def font(self, height, face=b'DejaVu Sans', weight=400, escapement=0):
        self.add(0x02FB, i16(height, 0, escapement, escapement, weight)
                 + bytes([0, 0, 0, 1, 0, 0, 0, 0]) + face.ljust(32, b'\0')[:32])
        return self._slot()

    def region(self, rects):
        """One scan per rectangle (all the same width here)."""
        scans = b''
        for l, t, r, b in rects:
            scans += u16(2) + i16(t, b, l, r) + u16(2)
        lo = [min(r[i] for r in rects) for i in (0, 1)]
        hi = [max(r[i] for r in rects) for i in (2, 3)]
        body = u16(0) + i16(6) + u32(0) + i16(22 + len(scans), len(rects), 2) + i16(*lo, *hi)
        self.add(0x06FF, body + scans)
        return self._slot()

    def other(self, func, payload):
        self.add(func, payload)
        return self._slot()

    def select(self, i):
        self.add(0x012D, u16(i))

    def delete(self, i):
        self.add(0x01F0, u16(i))
        self.slots[i] = None

    def polygon(self, points, func=0x0324):
        self.add(func, i16(len(points), *[c for p in points for c in p]))

    def file(self, bbox, inch, placeable_in_size=False, eof=True):
        body = b''.join(self.recs) + (wmr(0) if eof else b'')
        head = u32(0x9AC6CDD7) + u16(0) + i16(*bbox) + u16(inch) + u32(0)
        chk = 0
        for i in range(0, 20, 2):
            chk ^= struct.unpack('<H', head[i:i + 2])[0]
        head += u16(chk)
        words = (18 + len(body) + (22 if placeable_in_size else 0)) // 2
        biggest = max(struct.unpack('<I', r[:4])[0] for r in self.recs + [wmr(0)])
        std = u16(1, 9, 0x0300) + u32(words) + u16(max(1, len(self.slots))) + u32(biggest) + u16(0)
        return head + std + body


def polygon_picture(bbox, shapes, seed=0):
    """Polygons only, as an office suite exports vector clip art: window origin and extent
    from the box, a brush and polygon per shape, pens made once."""
    left, top, right, bottom = bbox
    w = Wmf()
    w.add(0x020B, i16(top, left))
    w.add(0x020C, i16(bottom - top, right - left))
    outline = w.pen(rgb(30, 30, 30), width=8)
    w.pen(rgb(0, 0, 0), style=5)  # a null pen, kept for the shapes without outline
    w.select(outline)
    for n, pts in enumerate(shapes):
        b = w.brush(rgb((n * 37 + seed) % 256, (n * 91 + 2 * seed) % 256, (200 + n * 13) % 256))
        w.select(b)
        w.add(0x0106, u16(1 + n % 2))
        w.polygon(pts)
        w.delete(b)
    return w


def sun_wmf():
    box = (-1329, -1110, 1463, 1062)
    rays = []
    for k in range(12):
        a0, a1 = 2 * math.pi * k / 12, 2 * math.pi * (k + 0.4) / 12
        rays.append([(round(700 * math.cos(a0)), round(700 * math.sin(a0))),
                     (round(1050 * math.cos((a0 + a1) / 2)), round(1050 * math.sin((a0 + a1) / 2))),
                     (round(700 * math.cos(a1)), round(700 * math.sin(a1)))])
    disc = [(round(600 * math.cos(2 * math.pi * k / 40)), round(600 * math.sin(2 * math.pi * k / 40)))
            for k in range(40)]
    return polygon_picture(box, rays + [disc]).file(box, 1000)


def house_wmf():
    box = (-3151, 432, -311, 2605)
    l, t, r, b = box
    shapes = [[(l + 200, t + 900), (r - 200, t + 900), (r - 200, b - 100), (l + 200, b - 100)],
              [(l + 100, t + 950), ((l + r) // 2, t + 100), (r - 100, t + 950)],
              [(l + 500, b - 100), (l + 500, b - 700), (l + 900, b - 700), (l + 900, b - 100)],
              [(r - 900, t + 1200), (r - 500, t + 1200), (r - 500, t + 1600), (r - 900, t + 1600)],
              [(r - 700, t + 200), (r - 500, t + 200), (r - 500, t + 600), (r - 700, t + 500)]]
    for k in range(7):
        x = l + 1100 + k * 110
        shapes.append([(x, t + 1800), (x + 80, t + 1800), (x + 80, t + 1950), (x, t + 1950)])
    return polygon_picture(box, shapes, seed=40).file(box, 1000)


def fish_wmf():
    box = (-3462, -4771, -459, -2572)
    l, t, r, b = box
    cx, cy = (l + r) // 2 - 200, (t + b) // 2
    body = [(round(cx + 1200 * math.cos(a)), round(cy + 800 * math.sin(a)))
            for a in (2 * math.pi * k / 96 for k in range(96))]
    tail = [(cx + 1100, cy), (r - 60, t + 150), (r - 200, cy), (r - 60, b - 150)]
    scales = []
    for row in range(6):
        for col in range(10):
            x, y = cx - 800 + col * 160 + (row % 2) * 80, cy - 450 + row * 170
            scales.append([(round(x + 75 * math.sin(a)), round(y - 70 * math.cos(a)))
                           for a in (2 * math.pi * k / 10 for k in range(10))])
    eye = [(round(cx - 900 + 70 * math.cos(a)), round(cy - 200 + 70 * math.sin(a)))
           for a in (2 * math.pi * k / 12 for k in range(12))]
    return polygon_picture(box, [tail, body] + scales + [eye], seed=90).file(box, 1000)


def many_kinds_wmf():
    """Most record kinds a WMF reader meets, on a 297 x 210 mm page at 1200 units an inch;
    mtSize counts the 22-byte placeable header too (a known writer's habit)."""
    w = Wmf()
    w.add(0x0103, u16(8))  # SETMAPMODE anisotropic
    w.add(0x020B, i16(0, 0))
    w.add(0x020C, i16(9921, 14031))
    w.add(0x001E)  # SAVEDC
    w.add(0x0102, u16(1))  # SETBKMODE transparent
    w.add(0x0104, u16(13))  # SETROP2 copy pen
    w.add(0x0106, u16(2))
    w.add(0x0107, u16(3))  # SETSTRETCHBLTMODE
    w.add(0x0201, u32(rgb(255, 255, 230)))
    w.add(0x0209, u32(rgb(0, 0, 90)))
    w.add(0x012E, u16(0))  # SETTEXTALIGN
    w.add(0x0108, u16(0))  # SETTEXTCHAREXTRA
    w.add(0x020A, u16(0, 0))  # SETTEXTJUSTIFICATION
    w.add(0x0231, u32(0))  # SETMAPPERFLAGS
    w.add(0x0105, u16(1))  # SETRELABS
    pal = w.other(0x00F7, u16(0x300, 4) + b''.join(bytes(c[:3]) + b'\0' for c in colours(4)))
    w.add(0x0234, u16(pal))  # SELECTPALETTE
    w.add(0x0035)  # REALIZEPALETTE
    w.add(0x0037, u16(0, 1) + u32(rgb(1, 2, 3)))  # SETPALENTRIES
    w.add(0x0139, u16(4))  # RESIZEPALETTE
    w.add(0x0436, u16(0, 1) + u32(rgb(1, 2, 3)))  # ANIMATEPALETTE
    w.delete(pal)
    pen = w.pen(rgb(0, 0, 0), width=20)
    w.select(pen)
    brush = w.brush(rgb(100, 180, 250))
    w.select(brush)
    cell = lambda i: (300 + (i % 6) * 2250, 300 + (i // 6) * 1550)
    n = 0

    def box(i, shrink=0):
        x, y = cell(i)
        return (x + shrink, y + shrink, x + 2000 - shrink, y + 1300 - shrink)

    l, t, r, b = box(0)
    w.add(0x041B, i16(b, r, t, l))  # RECTANGLE
    l, t, r, b = box(1)
    w.add(0x0418, i16(b, r, t, l))  # ELLIPSE
    l, t, r, b = box(2)
    w.add(0x061C, i16(300, 400, b, r, t, l))  # ROUNDRECT
    l, t, r, b = box(3)
    w.add(0x0817, i16(t, l, t, r, b, r, t, l))  # ARC
    l, t, r, b = box(4)
    w.add(0x081A, i16(t, r, b, r, b, r, t, l))  # PIE
    l, t, r, b = box(5)
    w.add(0x0830, i16((t + b) // 2, l, (t + b) // 2, r, b, r, t, l))  # CHORD
    l, t, r, b = box(6)
    w.polygon([(l, b), ((l + r) // 2, t), (r, b)])
    l, t, r, b = box(7)
    w.polygon([(l, t), (r, b), (l, b), (r, t)], func=0x0325)  # POLYLINE
    l, t, r, b = box(8)
    w.add(0x0538, u16(2, 3, 3) + i16(l, b, (l + r) // 2, t, (l + r) // 2, b,
                                       (l + r) // 2, b, r, t, r, b))  # POLYPOLYGON
    l, t, r, b = box(9)
    w.add(0x0214, i16(t, l))  # MOVETO
    for k in range(8):
        w.add(0x0213, i16(b if k % 2 == 0 else t, l + (k + 1) * (r - l) // 8))  # LINETO
    l, t, r, b = box(10)
    for k in range(40):
        w.add(0x041F, u32(rgb(255, 0, 0)) + i16(t + k * 30, l + k * 45))  # SETPIXEL
    l, t, r, b = box(11)
    w.add(0x061D, u32(0x00F00021) + i16(b - t, r - l, t, l))  # PATBLT
    # brushes from bitmaps
    hd, bits = packed_dib(8, 8, bits=4, seed=3)
    pattern = w.other(0x0142, u16(5, 0) + hd + bits)  # DIBCREATEPATTERNBRUSH
    w.select(pattern)
    l, t, r, b = box(12)
    w.add(0x041B, i16(b, r, t, l))
    old_pattern = w.other(0x01F9, i16(0, 8, 8, 2) + bytes([1, 1]) + u32(0) + bytes(18)
                          + bytes(16))  # CREATEPATTERNBRUSH
    w.select(old_pattern)
    l, t, r, b = box(13)
    w.add(0x0418, i16(b, r, t, l))
    w.select(brush)
    w.delete(pattern)
    w.delete(old_pattern)
    hatch = w.brush(rgb(0, 120, 0), style=2, hatch=4)
    w.select(hatch)
    l, t, r, b = box(14)
    w.add(0x041B, i16(b, r, t, l))
    w.select(brush)
    w.delete(hatch)
    # clipping and regions
    w.add(0x001E)
    l, t, r, b = box(15)
    w.add(0x0416, i16(b, r, t, l))  # INTERSECTCLIPRECT
    w.add(0x0415, i16(b - 300, r - 300, t + 300, l + 300))  # EXCLUDECLIPRECT
    w.add(0x0220, i16(20, 20))  # OFFSETCLIPRGN
    w.add(0x041B, i16(b + 100, r + 100, t - 100, l - 100))
    w.add(0x0127, i16(-1))  # RESTOREDC
    l, t, r, b = box(16)
    rg = w.region([(l, t, r, t + 400), (l, t + 500, r, b)])
    rbrush = w.brush(rgb(200, 0, 150))
    w.add(0x0228, u16(rg, rbrush))  # FILLREGION
    w.add(0x0429, u16(rg, rbrush) + i16(20, 20))  # FRAMEREGION
    w.add(0x012A, u16(rg))  # INVERTREGION
    w.select(rbrush)
    w.add(0x012B, u16(rg))  # PAINTREGION
    w.add(0x001E)
    w.add(0x012C, u16(rg))  # SELECTCLIPREGION
    w.add(0x041B, i16(b, r, t, l))
    w.add(0x0127, i16(-1))
    w.select(brush)
    w.delete(rbrush)
    w.delete(rg)
    l, t, r, b = box(17)
    w.add(0x0419, u32(rgb(0, 0, 0)) + i16((t + b) // 2, (l + r) // 2))  # FLOODFILL
    w.add(0x0548, u16(1) + u32(rgb(0, 0, 0)) + i16((t + b) // 2, (l + r) // 2))  # EXTFLOODFILL
    # bitmaps
    hd, bits = packed_dib(16, 8, seed=4)
    l, t, r, b = box(18)
    w.add(0x0F43, u32(0x00CC0020) + u16(0) + i16(8, 16, 0, 0, b - t, r - l, t, l) + hd + bits)
    l, t, r, b = box(19)
    w.add(0x0B41, u32(0x00CC0020) + i16(8, 16, 0, 0, b - t, r - l, t, l) + hd + bits)
    l, t, r, b = box(20)
    w.add(0x0940, u32(0x00CC0020) + i16(0, 0, 8, 16, t, l) + hd + bits)  # DIBBITBLT
    w.add(0x0D33, u16(0, 8, 0) + i16(0, 0, 8, 16, t + 400, l + 400) + hd + bits)  # SETDIBTODEV
    l, t, r, b = box(21)
    w.add(0x0922, u32(0x00F00021) + i16(0, 0, 0, b - t, r - l, t, l))  # BITBLT, no bitmap
    w.add(0x0B23, u32(0x00F00021) + i16(0, 0, 0, 0, 0, 400, 400, t, l))  # STRETCHBLT, none
    # text
    f = w.font(-300, weight=700)
    w.select(f)
    l, t, r, b = box(22)
    w.add(0x0521, i16(5) + b'Plain\0' + i16(t + 200, l + 100))  # TEXTOUT
    text = b'Spaced'
    w.add(0x0A32, i16(t + 700, l + 100, len(text), 4) + i16(l, t + 600, r, b) + text
          + i16(*([260] * len(text))))  # EXTTEXTOUT, clipped, with spacing
    w.add(0x0626, u16(15, 8) + b'escape!\0')  # ESCAPE (MFCOMMENT)
    w.add(0x0127, i16(-1))
    w.select(pen)
    w.delete(f)
    f2 = w.font(-200, escapement=900)
    w.select(f2)
    l, t, r, b = box(23)
    w.add(0x0521, i16(3) + b'Up\0\0' + i16(b - 100, l + 300))
    w.delete(f2)
    w.delete(brush)
    w.delete(pen)
    return w.file((0, 0, 14031, 9921), 1200, placeable_in_size=True)


def gradient_wmf():
    """A gradient of 88 polygons with a brush each, at 1200 units an inch (1811x1269); mtSize
    counts the placeable header."""
    w = Wmf()
    w.add(0x0103, u16(8))
    w.add(0x020B, i16(0, 0))
    w.add(0x020C, i16(15860, 22643))
    w.add(0x0102, u16(1))
    w.add(0x0104, u16(13))
    w.add(0x0106, u16(1))
    w.add(0x012E, u16(24))
    w.add(0x0209, u32(0))
    w.add(0x0626, u16(15, 4) + b'grad')
    w.select(w.pen(0, style=5))
    for n in range(88):
        c = round(255 * n / 87)
        b = w.brush(rgb(255 - c, c, 120))
        w.select(b)
        x0, x1 = round(22643 * n / 88), round(22643 * (n + 1) / 88) + 20
        w.polygon([(x0, 0), (x1, 0), (x1 - 300, 15860), (x0 - 300, 15860)])
        w.delete(b)
    return w.file((0, 0, 22643, 15860), 1200, placeable_in_size=True)


def a4_portrait_wmf():
    """190 x 277 mm at 2540 units an inch (718x1047): saved and restored states, polygons and
    poly-polygons, a clip rectangle, a font, escapes."""
    w = Wmf()
    w.add(0x0103, u16(8))
    w.add(0x020B, i16(0, 0))
    w.add(0x020C, i16(27700, 19000))
    w.add(0x0102, u16(1))
    w.add(0x0104, u16(13))
    w.add(0x0107, u16(3))
    w.add(0x012E, u16(0))
    w.add(0x0209, u32(rgb(0, 0, 0)))
    w.add(0x0626, u16(15, 6) + b'begin\0')
    pen = w.pen(rgb(60, 60, 60), width=30)
    for k in range(18):
        w.add(0x001E)
        w.select(pen)
        b = w.brush(rgb((k * 14) % 256, 100, 255 - (k * 14) % 256))
        w.select(b)
        y = 800 + k * 1450
        if k == 9:
            w.add(0x0416, i16(y + 1300, 18000, y, 1000))  # INTERSECTCLIPRECT
        for j in range(5):
            x = 1000 + j * 3500
            w.polygon([(x, y), (x + 3000, y), (x + 2500, y + 1200), (x + 500, y + 1200)])
        if k % 2 == 0:
            x = 600
            w.add(0x0538, u16(2, 4, 4) + i16(x, y, x + 300, y, x + 300, y + 1200, x, y + 1200,
                                               x + 60, y + 100, x + 240, y + 100, x + 240,
                                               y + 1100, x + 60, y + 1100))
        w.add(0x0127, i16(-1))
        w.delete(b)
    f = w.font(-500)
    w.select(f)
    w.add(0x0521, i16(10) + b'A4 picture' + i16(26800, 1000))
    w.delete(f)
    w.delete(pen)
    w.add(0x0626, u16(15, 4) + b'end\0')
    return w.file((0, 0, 19000, 27700), 2540)


def no_eof_wmf():
    w = Wmf()
    b = w.brush(rgb(0, 0, 200))
    w.select(b)
    w.add(0x041B, i16(600, 1200, 100, 100))
    return w.file((0, 0, 1440, 720), 1440, eof=False)


def wmf_samples(s):
    s.add('wmf/valid/sun_negative_origin.wmf',
          'placeable, 1000 units an inch, a box from (-1329,-1110) across the origin; '
          'polygons only (268x209)', sun_wmf())
    s.add('wmf/valid/house_left_of_origin.wmf',
          'placeable, 1000 units an inch, a box left of the y axis (x negative, y positive); '
          'polygons only (273x209)', house_wmf())
    s.add('wmf/valid/fish_all_negative.wmf',
          'placeable, 1000 units an inch, a box at negative x and y; 64 polygons (288x211)',
          fish_wmf())
    s.add('wmf/valid/many_kinds.wmf',
          'placeable at 1200 units an inch (1122x794): most WMF record kinds (shapes, '
          'palettes, brushes from bitmaps, clips, regions, bitmaps, text, escapes); mtSize '
          'counts the placeable header', many_kinds_wmf())
    s.add('wmf/valid/gradient_inch1200.wmf',
          'placeable at 1200 units an inch: 88 polygons forming a gradient (1811x1269); mtSize '
          'counts the placeable header', gradient_wmf())
    s.add('wmf/valid/a4_inch2540.wmf',
          'placeable at 2540 units an inch (718x1047): saved states, poly-polygons, a clip, '
          'a font, escapes', a4_portrait_wmf())
    s.add('wmf/valid/no_eof_record.wmf',
          'a small WMF (96x48) that ends on a record without the closing EOF', no_eof_wmf())


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_samples.py OUT_DIR')
    s = Samples()
    bmp_samples(s)
    ico_samples(s)
    emf_samples(s)
    wmf_samples(s)
    s.write(sys.argv[1])


if __name__ == '__main__':
    main()
