"""Reads the display program's window as a user would see it: a screenshot of
the window (xwd) searched for texts drawn in the program's built-in font."""
import os
import re
import struct
import subprocess

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FONT_SCALES = {1: 1, 2: 2, 4: 3}


def _load_glyphs():
    """The 5 x 7 glyph rows as the program has them, read from its source."""
    path = os.path.join(SOURCE, "platform", "display_compat.cpp")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    table = text[text.index("kGlyphs[69][7] = {"):]
    rows = re.findall(r"\{(0x[0-9A-Fa-f]{2}(?:, 0x[0-9A-Fa-f]{2}){6})\}", table)[:69]
    if len(rows) != 69:
        raise RuntimeError("glyph table not found in display_compat.cpp")
    return [[int(v, 16) for v in r.split(", ")] for r in rows]


GLYPHS = _load_glyphs()


def glyph_rows(ch):
    code = ord(ch)
    if ord("a") <= code <= ord("z"):
        code -= 32
    if 0x20 <= code <= 0x60:
        return GLYPHS[code - 0x20]
    if ord("{") <= code <= ord("~"):
        return GLYPHS[65 + code - ord("{")]
    return GLYPHS[ord("?") - 0x20]


class Screenshot:
    """Pixels of one window as (r, g, b) bytes, row by row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i:i + 3]

    @classmethod
    def of_window(cls, window_id, display):
        data = subprocess.run(["xwd", "-silent", "-id", str(window_id)],
                              env=dict(os.environ, DISPLAY=display), check=True,
                              capture_output=True, timeout=30).stdout
        return cls.from_xwd(data)

    @classmethod
    def from_xwd(cls, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, _, fmt, _, width, height = fields[:6]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        red_mask, green_mask, blue_mask, ncolors = fields[14], fields[15], fields[16], fields[19]
        if fmt != 2 or bits_per_pixel != 32:
            raise RuntimeError("unexpected xwd format %d/%d" % (fmt, bits_per_pixel))
        start = header_size + ncolors * 12
        order = "<" if byte_order == 0 else ">"
        shifts = [(m, (m & -m).bit_length() - 1) for m in (red_mask, green_mask, blue_mask)]
        rgb = bytearray(width * height * 3)
        if all(m == 0xFF << s and s % 8 == 0 for m, s in shifts):
            # Each colour a whole byte of the pixel: copied by slices, fast enough to watch
            # the screen without falling behind the program.
            pixels = b"".join(data[start + y * bytes_per_line:start + y * bytes_per_line + width * 4]
                              for y in range(height))
            for channel, (_, shift) in enumerate(shifts):
                rgb[channel::3] = pixels[(shift // 8 if byte_order == 0 else 3 - shift // 8)::4]
            return cls(width, height, bytes(rgb))
        for y in range(height):
            row = data[start + y * bytes_per_line:start + y * bytes_per_line + width * 4]
            for x, (p,) in enumerate(struct.iter_unpack(order + "I", row)):
                i = (y * width + x) * 3
                rgb[i] = (p & shifts[0][0]) >> shifts[0][1]
                rgb[i + 1] = (p & shifts[1][0]) >> shifts[1][1]
                rgb[i + 2] = (p & shifts[2][0]) >> shifts[2][1]
        return cls(width, height, bytes(rgb))

    def find_text(self, text, font, region=None):
        """Top-left corners where `text` stands in `font` (1, 2 or 4), in one colour,
        within region (x, y, w, h) when given."""
        scale = FONT_SCALES[font]
        on, off = [], []
        for i, ch in enumerate(text):
            rows = glyph_rows(ch) if ch != " " else [0] * 7
            for r in range(7):
                for c in range(6):
                    # One sample in the middle of each scaled glyph cell.
                    point = (i * 6 * scale + c * scale + scale // 2, r * scale + scale // 2)
                    (on if c < 5 and rows[r] & (0x10 >> c) else off).append(point)
        if not on:
            return []
        w, h = len(text) * 6 * scale, 7 * scale
        left, top, width, height = region or (0, 0, self.width, self.height)
        right, bottom = min(self.width, left + width), min(self.height, top + height)
        first, first_off = on[0], off[0]
        found = []
        for y in range(top, bottom - h + 1):
            for x in range(left, right - w + 1):
                colour = self.pixel(x + first[0], y + first[1])
                # One unlit cell first: on a plain background that settles it at once.
                if self.pixel(x + first_off[0], y + first_off[1]) == colour:
                    continue
                if all(self.pixel(x + dx, y + dy) == colour for dx, dy in on) and \
                        not any(self.pixel(x + dx, y + dy) == colour for dx, dy in off):
                    found.append((x, y))
        return found

    def shows(self, text, font, region=None):
        return bool(self.find_text(text, font, region))
