#!/usr/bin/env python3
"""Writes the PNG decoder's fixtures into this folder (standard library only).

ok_*          decode; the test compares every row with libpng's
key_*         decode to rows the test spells out
bad_open_*    open() must refuse them
bad_decode_*  open() accepts them, decode() must fail
Run again after a change; the outputs are committed beside this script.
"""
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent


class Lcg:
    """Deterministic bytes, the same on every Python."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def byte(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 16) & 0xFF


def chunk(kind, data, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def ihdr(width, height, depth, color, interlace=0, compression=0, filter_method=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color,
                                      compression, filter_method, interlace))


SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp):
    out = bytearray(len(row))
    for i, value in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out[i] = (value - predictor) & 0xFF
    return bytes([kind]) + bytes(out)


def pack_rows(width, height, depth, color, samples, filters):
    """samples(x, y, channel) -> raw sample; filters: one per row, cycled."""
    channels = CHANNELS[color]
    bits = channels * depth
    row_bytes = (bits * width + 7) // 8
    bpp = max(1, (bits + 7) // 8)
    raw = bytearray()
    prev = bytes(row_bytes)
    for y in range(height):
        row = bytearray(row_bytes)
        if depth >= 8:
            at = 0
            for x in range(width):
                for ch in range(channels):
                    value = samples(x, y, ch)
                    if depth == 16:
                        row[at:at + 2] = struct.pack(">H", value)
                        at += 2
                    else:
                        row[at] = value
                        at += 1
        else:
            for x in range(width):
                bit = x * depth
                row[bit // 8] |= samples(x, y, 0) << (8 - depth - bit % 8)
        raw += filter_row(filters[y % len(filters)], row, prev, bpp)
        prev = bytes(row)
    return bytes(raw)


def png(width, height, depth, color, samples, filters=(0, 1, 2, 3, 4), before_idat=b"",
        after_idat=b"", idat_pieces=1, interlace=0):
    data = zlib.compress(pack_rows(width, height, depth, color, samples, filters), 9)
    step = max(1, -(-len(data) // idat_pieces))
    idats = b"".join(chunk(b"IDAT", data[i:i + step]) for i in range(0, len(data), step))
    return (SIGNATURE + ihdr(width, height, depth, color, interlace) + before_idat + idats +
            after_idat + chunk(b"IEND", b""))


def noise(seed, limit):
    rng = Lcg(seed)
    cache = {}

    def sample(x, y, ch):
        key = (x, y, ch)
        if key not in cache:
            cache[key] = (rng.byte() << 8 | rng.byte()) % limit
        return cache[key]
    return sample


def palette(count, seed=7):
    rng = Lcg(seed)
    return chunk(b"PLTE", bytes(rng.byte() for _ in range(count * 3)))


def write(name, data):
    (HERE / name).write_bytes(data)


def main():
    for old in HERE.glob("*.png"):
        old.unlink()

    # Every colour type and depth, rows cycling through all five filters.
    for depth in (1, 2, 4, 8, 16):
        write(f"ok_grey{depth}.png", png(19, 11, depth, 0, noise(depth, 1 << depth)))
    for depth in (8, 16):
        write(f"ok_rgb{depth}.png", png(17, 9, depth, 2, noise(20 + depth, 1 << depth)))
        write(f"ok_grey_alpha{depth}.png", png(15, 9, depth, 4, noise(30 + depth, 1 << depth)))
        write(f"ok_rgba{depth}.png", png(13, 10, depth, 6, noise(40 + depth, 1 << depth)))
    for depth in (1, 2, 4, 8):
        entries = 1 << depth
        write(f"ok_palette{depth}.png",
              png(21, 8, depth, 3, noise(50 + depth, entries), before_idat=palette(entries)))
    write("ok_rgba8_1x1.png", png(1, 1, 8, 6, lambda x, y, ch: [200, 100, 50, 128][ch]))

    # One filter for every row, on whole-byte and sub-byte pixels.
    names = ["none", "sub", "up", "average", "paeth"]
    for kind, name in enumerate(names):
        write(f"ok_filter_{name}_rgba8.png", png(23, 12, 8, 6, noise(60 + kind, 256), (kind,)))
        write(f"ok_filter_{name}_rgb16.png", png(9, 7, 16, 2, noise(70 + kind, 65536), (kind,)))
        write(f"ok_filter_{name}_grey2.png", png(29, 6, 2, 0, noise(80 + kind, 4), (kind,)))

    # Transparency: grey and RGB keys (some pixels hit them), palette alpha.
    def keyed(base, key, every):
        def sample(x, y, ch):
            return key[ch] if (x + y) % every == 0 else base(x, y, ch)
        return sample
    write("ok_trns_grey8.png", png(16, 8, 8, 0, keyed(noise(90, 256), [77], 3),
                                   before_idat=chunk(b"tRNS", struct.pack(">H", 77))))
    write("ok_trns_grey2.png", png(16, 8, 2, 0, noise(91, 4),
                                   before_idat=chunk(b"tRNS", struct.pack(">H", 2))))
    # 16-bit grey: only the high byte is read, so no other sample shares the key's high byte.
    grey16 = noise(92, 0xF000)
    write("ok_trns_grey16.png",
          png(16, 8, 16, 0, keyed(lambda x, y, ch: 0x1000 + grey16(x, y, ch), [0x0A00], 4),
              before_idat=chunk(b"tRNS", struct.pack(">H", 0x0A00))))
    write("ok_trns_rgb8.png", png(16, 8, 8, 2, keyed(noise(93, 256), [10, 20, 30], 3),
                                  before_idat=chunk(b"tRNS", struct.pack(">HHH", 10, 20, 30))))
    write("ok_trns_rgb16.png",
          png(16, 8, 16, 2, keyed(noise(94, 65536), [0x1234, 0x5678, 0x9ABC], 3),
              before_idat=chunk(b"tRNS", struct.pack(">HHH", 0x1234, 0x5678, 0x9ABC))))
    write("ok_trns_palette4_short.png",
          png(20, 6, 4, 3, noise(95, 16),
              before_idat=palette(16) + chunk(b"tRNS", bytes([0, 64, 128, 200]))))
    write("ok_trns_palette8_full.png",
          png(20, 6, 8, 3, noise(96, 256),
              before_idat=palette(256) + chunk(b"tRNS", bytes(range(255, -1, -1)))))

    # Indexes past the end of the palette come out opaque black.
    write("ok_palette_index_beyond.png",
          png(12, 4, 8, 3, noise(97, 8), before_idat=palette(4)))

    # A 16-bit grey key is matched against the high byte only: 0x0A00 and 0x0A55
    # both hit the key 0x0A00, 0x0B00 does not (the test checks this row).
    write("key_grey16_high_byte.png",
          png(3, 1, 16, 0, lambda x, y, ch: [0x0A00, 0x0A55, 0x0B00][x],
              before_idat=chunk(b"tRNS", struct.pack(">H", 0x0A00))))

    # Several IDAT chunks, an empty one among them.
    write("ok_idat_many.png", png(31, 17, 8, 6, noise(100, 256), idat_pieces=9))
    split = png(12, 5, 8, 2, noise(101, 256), idat_pieces=2)
    first_idat = split.index(b"IDAT") - 4
    write("ok_idat_with_empty.png", split[:first_idat] + chunk(b"IDAT", b"") + split[first_idat:])

    # Ancillary chunks before and after the image data are skipped.
    write("ok_ancillary.png",
          png(10, 6, 8, 3, noise(102, 6),
              before_idat=chunk(b"tEXt", b"Comment\x00flag") +
              chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)) + palette(6) +
              chunk(b"quRl", bytes(300)),
              after_idat=chunk(b"tIME", bytes(7))))

    # CRCs are not checked: a wrong one decodes like the right one.
    good = png(14, 7, 8, 6, noise(103, 256))
    broken = bytearray(good)
    for kind in (b"IHDR", b"IDAT"):
        at = broken.index(kind)
        length = struct.unpack(">I", broken[at - 4:at])[0]
        broken[at + 4 + length] ^= 0x5A
    write("ok_wrong_crc.png", bytes(broken))

    # Flag and palette images for the benchmark.
    def flag(x, y, ch):
        stripe = [(0, 0, 0), (221, 0, 0), (255, 206, 0)][y * 3 // 64]
        edge = 255 if 2 <= x < 62 and 2 <= y < 62 else 160
        return (stripe + (edge,))[ch]
    write("ok_flag64_rgba.png", png(64, 64, 8, 6, flag))

    def pattern(x, y, ch):
        return ((x // 8) ^ (y // 8) ^ ((x * y) >> 9)) & 0xFF
    write("ok_palette512.png", png(512, 512, 8, 3, pattern, before_idat=palette(256, 11)))

    # Refused by open().
    base = png(8, 4, 8, 2, noise(110, 256))
    write("bad_open_signature.png", b"\x89PNG\r\n\x1a\x0b" + base[8:])
    write("bad_open_truncated_header.png", base[:20])
    write("bad_open_truncated_idat.png", base[:base.index(b"IDAT") + 10])
    write("bad_open_no_end.png", base[:base.index(b"IEND") - 4])
    write("bad_open_no_image_data.png", SIGNATURE + ihdr(8, 4, 8, 2) + chunk(b"IEND", b""))
    write("bad_open_no_header.png", SIGNATURE + base[33:])
    write("bad_open_header_length.png",
          SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBB", 8, 4, 8, 2, 0, 0)) + base[33:])
    write("bad_open_chunk_too_long.png",
          base[:33] + struct.pack(">I", 0x7FFFFFFF) + b"IDAT" + bytes(64))
    write("bad_open_interlaced.png", png(8, 4, 8, 2, noise(111, 256), interlace=1))
    write("bad_open_width_zero.png", SIGNATURE + ihdr(0, 4, 8, 2) + base[33:])
    write("bad_open_width_negative.png", SIGNATURE + ihdr(0x80000000, 1, 8, 0) + base[33:])
    for name, depth, color in [("rgb4", 4, 2), ("palette16", 16, 3), ("grey3", 3, 0),
                               ("grey_alpha4", 4, 4), ("rgba1", 1, 6), ("colour5", 8, 5)]:
        write(f"bad_open_format_{name}.png", SIGNATURE + ihdr(8, 4, depth, color) + base[33:])
    write("bad_open_compression_method.png",
          SIGNATURE + ihdr(8, 4, 8, 2, compression=1) + base[33:])
    write("bad_open_filter_method.png", SIGNATURE + ihdr(8, 4, 8, 2, filter_method=1) + base[33:])
    write("bad_open_palette_missing.png", png(8, 4, 8, 3, noise(112, 4)))

    # Accepted by open(), refused by decode().
    header = SIGNATURE + ihdr(8, 4, 8, 2)
    write("bad_decode_zlib_garbage.png",
          header + chunk(b"IDAT", bytes(Lcg(113).byte() for _ in range(60))) + chunk(b"IEND", b""))
    rows = pack_rows(8, 4, 8, 2, noise(114, 256), (0,))
    write("bad_decode_zlib_cut.png",
          header + chunk(b"IDAT", zlib.compress(rows)[:-9]) + chunk(b"IEND", b""))
    write("bad_decode_short_data.png",
          header + chunk(b"IDAT", zlib.compress(rows[:-1])) + chunk(b"IEND", b""))
    write("bad_decode_extra_data.png",
          header + chunk(b"IDAT", zlib.compress(rows + b"\x00")) + chunk(b"IEND", b""))
    write("bad_decode_filter5.png",
          header + chunk(b"IDAT", zlib.compress(rows[:25] + b"\x05" + rows[26:])) +
          chunk(b"IEND", b""))
    tiny = chunk(b"IDAT", zlib.compress(bytes(64))) + chunk(b"IEND", b"")
    write("bad_decode_width_max.png", SIGNATURE + ihdr(0x7FFFFFFF, 1, 8, 0) + tiny)
    write("bad_decode_width_max_1bit.png", SIGNATURE + ihdr(0x7FFFFFFF, 1, 1, 0) + tiny)
    write("bad_decode_over_limit.png", SIGNATURE + ihdr(8192, 8192, 8, 6) + tiny)
    write("bad_decode_more_than_data_holds.png", SIGNATURE + ihdr(4000, 4000, 8, 0) + tiny)
    write("bad_decode_wide_row.png", SIGNATURE + ihdr(1 << 30, 1, 1, 0) + tiny)


if __name__ == "__main__":
    main()
