#!/usr/bin/env python3
"""Writes the linear bar-code fonts and the 2D bar-code font into a folder.

Each font draws one character layout that the bar-code plug-in writes: every
glyph is bars (rectangles of whole modules over the full line) and spaces,
with human-readable digits drawn small in the lower part of the line, so the
middle of the line, where a scanner looks, holds only bars. The EAN/UPC fonts
are retail fonts: each digit of the symbol carries its digit under its bars,
which stop above the digits, while the guards and the long-bar digits reach
down through that band. Fonts have no ligatures and no kerning but where a
layout needs it (the EAN/UPC add-on); bytes from 128 up are the Mac Roman
characters the host turns them into.

Usage: make_barcode_fonts.py OUTPUT_FOLDER
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000
ASCENT = 800
DESCENT = 200
M = 50  # one module

# ---- patterns -----------------------------------------------------------

# Code 39: nine elements bar first, 'w' wide.
CODE39 = {
    '0': 'nnnwwnwnn', '1': 'wnnwnnnnw', '2': 'nnwwnnnnw', '3': 'wnwwnnnnn',
    '4': 'nnnwwnnnw', '5': 'wnnwwnnnn', '6': 'nnwwwnnnn', '7': 'nnnwnnwnw',
    '8': 'wnnwnnwnn', '9': 'nnwwnnwnn', 'A': 'wnnnnwnnw', 'B': 'nnwnnwnnw',
    'C': 'wnwnnwnnn', 'D': 'nnnnwwnnw', 'E': 'wnnnwwnnn', 'F': 'nnwnwwnnn',
    'G': 'nnnnnwwnw', 'H': 'wnnnnwwnn', 'I': 'nnwnnwwnn', 'J': 'nnnnwwwnn',
    'K': 'wnnnnnnww', 'L': 'nnwnnnnww', 'M': 'wnwnnnnwn', 'N': 'nnnnwnnww',
    'O': 'wnnnwnnwn', 'P': 'nnwnwnnwn', 'Q': 'nnnnnnwww', 'R': 'wnnnnnwwn',
    'S': 'nnwnnnwwn', 'T': 'nnnnwnwwn', 'U': 'wwnnnnnnw', 'V': 'nwwnnnnnw',
    'W': 'wwwnnnnnn', 'X': 'nwnnwnnnw', 'Y': 'wwnnwnnnn', 'Z': 'nwwnwnnnn',
    '-': 'nwnnnnwnw', '.': 'wwnnnnwnn', ' ': 'nwwnnnwnn', '$': 'nwnwnwnnn',
    '/': 'nwnwnnnwn', '+': 'nwnnnwnwn', '%': 'nnnwnwnwn', '*': 'nwnnwnwnn',
}

# Codabar: seven elements bar first.
CODABAR = {
    '0': 'nnnnnww', '1': 'nnnnwwn', '2': 'nnnwnnw', '3': 'wwnnnnn',
    '4': 'nnwnnwn', '5': 'wnnnnwn', '6': 'nwnnnnw', '7': 'nwnnwnn',
    '8': 'nwwnnnn', '9': 'wnnwnnn', '-': 'nnnwwnn', '$': 'nnwwnnn',
    ':': 'wnnnwnw', '/': 'wnwnnnw', '.': 'wnwnwnn', '+': 'nnwnwnw',
    'A': 'nnwwnwn', 'B': 'nwnwnnw', 'C': 'nnnwnww', 'D': 'nnnwwwn',
}

# Interleaved 2 of 5: five elements per digit.
I2OF5 = ['nnwwn', 'wnnnw', 'nwnnw', 'wwnnn', 'nnwnw', 'wnwnn', 'nwwnn', 'nnnww', 'wnnwn', 'nwnwn']

# Code 128: six module widths per symbol value 0 to 105.
CODE128 = [
    '212222', '222122', '222221', '121223', '121322', '131222', '122213', '122312', '132212', '221213',
    '221312', '231212', '112232', '122132', '122231', '113222', '123122', '123221', '223211', '221132',
    '221231', '213212', '223112', '312131', '311222', '321122', '321221', '312212', '322112', '322211',
    '212123', '212321', '232121', '111323', '131123', '131321', '112313', '132113', '132311', '211313',
    '231113', '231311', '112133', '112331', '132131', '113123', '113321', '133121', '313121', '211331',
    '231131', '213113', '213311', '213131', '311123', '311321', '331121', '312113', '312311', '332111',
    '314111', '221411', '431111', '111224', '111422', '121124', '121421', '141122', '141221', '112214',
    '112412', '122114', '122411', '142112', '142211', '241211', '221114', '413111', '241112', '134111',
    '111242', '121142', '121241', '114212', '124112', '124211', '411212', '421112', '421211', '212141',
    '214121', '412121', '111143', '111341', '131141', '114113', '114311', '411113', '411311', '113141',
    '114131', '311141', '411131', '211412', '211214', '211232',
]
CODE128_STOP = '2331112'

# EAN/UPC: L (set A) codes as bit strings; G = reversed R; R = complement of L.
EAN_L = ['0001101', '0011001', '0010011', '0111101', '0100011', '0110001', '0101111', '0111011', '0110111', '0001011']
EAN_R = [''.join('1' if b == '0' else '0' for b in c) for c in EAN_L]
EAN_G = [c[::-1] for c in EAN_R]

# POSTNET: five bars per digit, T tall, S short.
POSTNET = ['TTSSS', 'SSSTT', 'SSTST', 'SSTTS', 'STSST', 'STSTS', 'STTSS', 'TSSST', 'TSSTS', 'TSTSS']

# Seven segments of a small digit: a top, b top right, c bottom right, d
# bottom, e bottom left, f top left, g middle.
SEGMENTS = ['abcdef', 'bc', 'abdeg', 'abcdg', 'bcfg', 'acdfg', 'acdefg', 'abc', 'abcdefg', 'abcdfg']


def mac_roman(byte):
    return ord(bytes([byte]).decode('mac_roman'))


class Font:
    def __init__(self, family, notice=None):
        self.family = family
        self.notice = notice
        self.glyphs = {}   # name -> (advance, rectangles)
        self.cmap = {}     # code point -> name
        self.kerns = []    # (left names, right name, units)

    def add(self, code, advance, rects, name=None):
        name = name or 'g%04X' % code
        self.glyphs[name] = (int(round(advance)), [tuple(int(round(v)) for v in r) for r in rects])
        self.cmap[code] = name
        return name

    def add_byte(self, byte, advance, rects):
        return self.add(mac_roman(byte) if byte >= 128 else byte, advance, rects, 'b%02X' % byte)

    def kern(self, lefts, right, units):
        self.kerns.append((lefts, right, units))

    def save(self, folder):
        fb = FontBuilder(EM, isTTF=True)
        order = ['.notdef'] + sorted(self.glyphs)
        fb.setupGlyphOrder(order)
        fb.setupCharacterMap(self.cmap)
        glyf, metrics = {}, {}
        for name in order:
            advance, rects = self.glyphs.get(name, (M * 4, []))
            pen = TTGlyphPen(None)
            for x0, y0, x1, y1 in rects:
                if x1 <= x0 or y1 <= y0:
                    continue
                pen.moveTo((x0, y0))
                pen.lineTo((x0, y1))
                pen.lineTo((x1, y1))
                pen.lineTo((x1, y0))
                pen.closePath()
            glyf[name] = pen.glyph()
            metrics[name] = (advance, min((r[0] for r in rects), default=0))
        fb.setupGlyf(glyf)
        fb.setupHorizontalMetrics(metrics)
        fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
        ps = self.family.replace(' ', '') + '-Regular'
        names = {'familyName': self.family, 'styleName': 'Regular', 'psName': ps,
                 'fullName': self.family + ' Regular', 'uniqueFontIdentifier': ps, 'version': 'Version 1.0'}
        if self.notice:
            names['copyright'] = self.notice
        fb.setupNameTable(names)
        fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                    usWinAscent=ASCENT, usWinDescent=DESCENT, fsType=0, achVendID='ZPX ',
                    fsSelection=0x40 | 0x80, version=4)
        fb.setupPost(isFixedPitch=0)
        if self.kerns:
            pairs = ''.join('pos [%s] %s %d;' % (' '.join(lefts), right, units) for lefts, right, units in self.kerns)
            fb.addOpenTypeFeatures('feature kern { %s } kern;' % pairs)
        fb.save(os.path.join(folder, self.family.replace(' ', '') + '.ttf'))


def bars(widths, unit=M, top=ASCENT, bottom=-DESCENT):
    """Rectangles of alternating bar/space widths (in units), bar first."""
    x, rects = 0.0, []
    for i, w in enumerate(widths):
        if i % 2 == 0:
            rects.append((x, bottom, x + w * unit, top))
        x += w * unit
    return x, rects


def bits(code, unit=M, top=ASCENT, bottom=-DESCENT):
    """Rectangles of a module bit string ('1' bar)."""
    rects, x = [], 0
    for i, b in enumerate(code):
        if b == '1':
            rects.append((i * unit, bottom, (i + 1) * unit, top))
    return len(code) * unit, rects


def two_width(pattern, ratio, gap=True):
    widths = [ratio if e == 'w' else 1 for e in pattern]
    if gap:
        widths.append(1)
    return bars(widths)


DIGIT_BOTTOM, DIGIT_HEIGHT = -DESCENT + 20, 340
# Where the bars of a digit with its digit under them stop: a gap above the
# digit, so that the two never touch.
BARS_OVER_DIGIT = DIGIT_BOTTOM + DIGIT_HEIGHT + 60


def small_digit(d, x0, width):
    """A seven-segment digit in the lower part of the line."""
    h, t = DIGIT_HEIGHT, 45
    w = min(width - 2 * M, 220)
    left = x0 + (width - w) / 2
    bottom, mid, top = DIGIT_BOTTOM, DIGIT_BOTTOM + h / 2, DIGIT_BOTTOM + h
    seg = {
        'a': (left, top - t, left + w, top), 'd': (left, bottom, left + w, bottom + t),
        'g': (left, mid - t / 2, left + w, mid + t / 2),
        'f': (left, mid, left + t, top), 'b': (left + w - t, mid, left + w, top),
        'e': (left, bottom, left + t, mid), 'c': (left + w - t, bottom, left + w, mid),
    }
    return [seg[s] for s in SEGMENTS[d]]


def human_readable(d, modules=9):
    width = modules * M
    return width, small_digit(d, 0, width)


def digit_under_bars(d, code):
    """A symbol digit of a retail font: its bars, and its digit under them."""
    width, rects = bits(code, bottom=BARS_OVER_DIGIT)
    return width, rects + small_digit(d, 0, width)


# ---- the fonts ----------------------------------------------------------

def bar_space_font():
    f = Font('ZPX Bar Space')
    for bar in range(1, 5):
        for space in range(1, 5):
            f.add(ord('A') + 4 * (bar - 1) + (space - 1), *bars([bar, space]))
    for letter, (b, s) in zip('WXYZ', [(1, 1), (1, 2.5), (2.5, 1), (2.5, 2.5)]):
        f.add(ord(letter), *bars([b, s]))
    return f


ADDON_GAP = 9


def ean_glyphs(f, put, sets, long_sets, human, guards, addon):
    """One EAN/UPC layout: `put` adds a glyph at a byte and names it; `sets`
    are the symbol digits, drawn with their digits under the bars; `human`
    lists the human-readable digits outside the symbol, and whether one can
    stand between a symbol and its add-on."""
    before_addon = []
    for d in range(10):
        for base, table in sets:
            put(base + d, *digit_under_bars(d, table[d]))
        for base, table in long_sets:
            put(base + d, *bits(table[d]))
        for base_of, modules, beside_addon in human:
            name = put(base_of(d), *human_readable(d, modules))
            if beside_addon:
                before_addon.append((name, modules))
    normal, centre, end, start, delimiter = guards
    put(normal, *bits('101'))
    put(centre, *bits('01010'))
    put(end, *bits('010101'))
    # The add-on starts nine modules after the symbol's guard (the standard
    # allows 7 to 12). UPC-A writes its human-readable check digit in that gap,
    # so the add-on start moves back over that digit.
    addon_start = put(start, *bits('0' * ADDON_GAP + '1011'))
    for name, modules in before_addon:
        f.kern([name], addon_start, -modules * M)
    put(delimiter, *bits('01'))
    odd, even = addon
    for d in range(10):
        put(odd(d), *bits(EAN_L[d]))
        put(even(d), *bits(EAN_G[d]))


def ean_font():
    f = Font('ZPX EAN UPC')
    put = f.add
    set_a, set_b = '"#$%&,./:;', 'z=?@[\\]_{}'
    ean_glyphs(f, put,
               sets=[(ord('0'), EAN_L), (ord('A'), EAN_G), (ord('K'), EAN_R)],
               long_sets=[(ord('a'), EAN_L), (ord('k'), EAN_R)],
               human=[(lambda d: ord('U') + d if d < 5 else ord('u') + d - 5, 9, True)],
               guards=(ord('('), ord('*'), ord(')'), ord('+'), ord('!')),
               addon=(lambda d: ord(set_a[d]), lambda d: ord(set_b[d])))
    return f


def ean_legacy_font():
    f = Font('ZPX EAN UPC Legacy')
    put = f.add_byte
    ean_glyphs(f, put,
               sets=[(33, EAN_L), (107, EAN_G), (97, EAN_R)],
               long_sets=[(48, EAN_L), (65, EAN_R)],
               human=[(lambda d: 117 + d, 9, True), (lambda d: 138 + d, 9, False)],
               guards=(ord('<'), ord('='), ord('>'), ord('+'), ord('-')),
               addon=(lambda d: 85 + d, lambda d: 128 + d))
    return f


POSTNET_BAR, POSTNET_PITCH = 120, 273
POSTNET_TALL, POSTNET_SHORT = ASCENT - 250, -DESCENT + 300


def postnet_bars(kinds):
    rects = []
    for i, k in enumerate(kinds):
        x = i * POSTNET_PITCH
        rects.append((x, -DESCENT, x + POSTNET_BAR, POSTNET_TALL if k == 'T' else POSTNET_SHORT))
    return len(kinds) * POSTNET_PITCH, rects


def postnet_font():
    f = Font('ZPX POSTNET')
    for letter, kinds in zip('jklmno', ['SS', 'ST', 'TS', 'TT', 'T', 'S']):
        f.add(ord(letter), *postnet_bars(kinds))
    return f


def postnet_legacy_font():
    f = Font('ZPX POSTNET Legacy')
    f.add(ord('/'), *postnet_bars('T'))
    for d in range(10):
        f.add(ord('0') + d, *postnet_bars(POSTNET[d]))
    return f


def intelligent_mail_font():
    f = Font('ZPX Intelligent Mail')
    third = (ASCENT + DESCENT) / 3
    low, high = -DESCENT + third, -DESCENT + 2 * third
    for letter, (y0, y1) in zip('FADT', [(-DESCENT, ASCENT), (low, ASCENT), (-DESCENT, high), (low, high)]):
        f.add(ord(letter), POSTNET_PITCH, [(0, y0, POSTNET_BAR, y1)])
    return f


LEGACY_RATIO = 3


def code39_legacy_font():
    f = Font('ZPX Code 39 Legacy')
    for ch, pattern in CODE39.items():
        code = ord('!') if ch == ' ' else ord(ch)
        f.add(code, *two_width(pattern, LEGACY_RATIO))
        if ch == '*':
            f.add(ord('#'), *two_width(pattern, LEGACY_RATIO))
    return f


def codabar_legacy_font():
    f = Font('ZPX Codabar Legacy')
    for ch, pattern in CODABAR.items():
        f.add(ord(ch), *two_width(pattern, LEGACY_RATIO))
        if ch.isalpha():
            f.add(ord(ch.lower()), *two_width(pattern, LEGACY_RATIO))
    return f


def i2of5_legacy_font():
    f = Font('ZPX I2of5 Legacy')
    r = LEGACY_RATIO
    f.add(ord('<'), *bars([1, 1, 1, 1]))
    f.add(ord('>'), *bars([r, 1, 1, 1]))
    for letter, (b, s) in zip('ABCD', [(1, 1), (1, r), (r, 1), (r, r)]):
        f.add(ord(letter), *bars([b, s]))
    return f


def msi_legacy_font():
    f = Font('ZPX MSI Legacy')
    f.add(ord('<'), *bars([2, 1]))
    f.add(ord('>'), *bars([1, 2, 1, 1]))
    for d in range(10):
        widths = []
        for bit in format(d, '04b'):
            widths += [2, 1] if bit == '1' else [1, 2]
        f.add(ord('0') + d, *bars(widths))
    return f


def code128_legacy_font():
    f = Font('ZPX Code 128 Legacy')
    put = lambda byte, value: f.add_byte(byte, *bars([int(c) for c in CODE128[value]]))
    for v in range(1, 95):
        put(v + 32, v)
    for v in range(96, 103):
        put(v + 32, v)
    # Set B writes DEL (value 95) unchanged. Set A's control bytes have no
    # glyphs: text composes them as spaces, so the encoder refuses them.
    put(127, 95)
    put(139, 95)
    put(145, 0)
    put(192, 0)
    put(193, 7)
    for byte, value in ((135, 103), (136, 104), (137, 105)):
        put(byte, value)
    f.add_byte(138, *bars([int(c) for c in CODE128_STOP] + [2]))
    return f


# The 2D bar-code font: 'A' to 'P' are one module column of four square
# modules over the 1-em line (QR Code, Data Matrix), 'A' + 15 - the column's
# bits, top module the high bit; '0' to '7' one column of three blocks of a
# third of an em (PDF417), the digit's bits, top block the high bit.
NOTICE_2D = 'ZPX 2D bar-code font: modules of QR Code, Data Matrix and PDF417 as letters and digits.'


def module_column(bits, count, width):
    """One column of count stacked modules over the line, top first; runs of
    dark modules are one rectangle, and each reaches a little into the next
    column and line so that no seam shows between glyphs."""
    h = EM / count
    rects, r = [], 0
    while r < count:
        if bits[r]:
            end = r
            while end + 1 < count and bits[end + 1]:
                end += 1
            rects.append((0, ASCENT - (end + 1) * h - BLEED, width + BLEED, ASCENT - r * h))
            r = end + 1
        else:
            r += 1
    return rects


BLEED = 6


def barcode_2d_font():
    f = Font('ZPX BarCode2D', NOTICE_2D)
    for i in range(16):
        value = 15 - i
        f.add(ord('A') + i, EM / 4, module_column([value & (8 >> r) for r in range(4)], 4, EM / 4))
    for d in range(8):
        f.add(ord('0') + d, EM * 0.112, module_column([d & (4 >> r) for r in range(3)], 3, EM * 0.112))
    f.add(ord(' '), 0, [])
    return f


FONTS = [bar_space_font, ean_font, postnet_font, intelligent_mail_font, ean_legacy_font, postnet_legacy_font,
         code39_legacy_font, codabar_legacy_font, i2of5_legacy_font, msi_legacy_font, code128_legacy_font,
         barcode_2d_font]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for make in FONTS:
        make().save(folder)


if __name__ == '__main__':
    main()
