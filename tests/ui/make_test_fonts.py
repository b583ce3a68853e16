#!/usr/bin/python3
"""Writes the small fonts and collections the font tests read.

Usage: make_test_fonts.py OUT_DIR
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, newTable
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

LATIN = [*range(0x41, 0x5B), *range(0x61, 0x7B)]
ARABIC = [*range(0x0621, 0x063B), *range(0x0641, 0x064B)]


def square():
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()
    return pen.glyph()


def bar(bottom, top):
    pen = TTGlyphPen(None)
    pen.moveTo((100, bottom))
    pen.lineTo((100, top))
    pen.lineTo((300, top))
    pen.lineTo((300, bottom))
    pen.closePath()
    return pen.glyph()


def tall(family, bars, ascent, descent):
    """A fallback whose ascent and descent are far taller than its em, as
    Arabic and Chinese fonts' are; `bars` maps a code point to its ink's
    bottom and top in font units (1000 to the em)."""
    fb = FontBuilder(1000, isTTF=True)
    glyphs = [".notdef"] + [f"u{c:04X}" for c in bars]
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({c: f"u{c:04X}" for c in bars})
    fb.setupGlyf({".notdef": bar(0, 500), **{f"u{c:04X}": bar(*extent) for c, extent in bars.items()}})
    fb.setupHorizontalMetrics({g: (400, 100) for g in glyphs})
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, usWinAscent=ascent, usWinDescent=-descent)
    fb.setupPost()
    return fb.font


def bars(parts):
    """One glyph of several bars, each (bottom, top) in font units."""
    pen = TTGlyphPen(None)
    for index, (bottom, top) in enumerate(parts):
        left = 100 + 250 * index
        pen.moveTo((left, bottom))
        pen.lineTo((left, top))
        pen.lineTo((left + 200, top))
        pen.lineTo((left + 200, bottom))
        pen.closePath()
    return pen.glyph()


def bowls(family, style, weight, body):
    """An Arabic face whose bowls of beh, teh and seen as they end a word
    stand `body` units tall on the baseline and a fifth taller alone, beh
    with a dot below and teh with dots above, and whose alef stands 700
    units tall; its ascent and descent are far taller than its em, as
    Arabic fonts' are."""
    alone = body * 6 // 5
    shapes = {
        0x0627: [(0, 700)],
        0xFE8F: [(0, alone), (-220, -120)],
        0xFE90: [(0, body), (-220, -120)],
        0xFE95: [(0, alone), (alone + 100, alone + 200), (alone + 100, alone + 200)],
        0xFE96: [(0, body), (body + 100, body + 200), (body + 100, body + 200)],
        0xFEB1: [(-250, alone)],
        0xFEB2: [(-250, body)],
    }
    fb = FontBuilder(1000, isTTF=True)
    glyphs = [".notdef"] + [f"u{c:04X}" for c in shapes]
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({c: f"u{c:04X}" for c in shapes})
    fb.setupGlyf({".notdef": bar(0, 500), **{f"u{c:04X}": bars(parts) for c, parts in shapes.items()}})
    fb.setupHorizontalMetrics({g: (800, 100) for g in glyphs})
    fb.setupHorizontalHeader(ascent=1400, descent=-700)
    fb.setupNameTable({"familyName": family, "styleName": style})
    fb.setupOS2(sTypoAscender=1400, sTypoDescender=-700, usWinAscent=1400, usWinDescent=700,
                usWeightClass=weight)
    fb.setupPost()
    return fb.font


def build(family, style, codepoints, symbol_cmap=False, names=True, weight=400):
    fb = FontBuilder(1000, isTTF=True)
    glyphs = [".notdef"] + [f"u{c:04X}" for c in codepoints]
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({c: f"u{c:04X}" for c in codepoints})
    outline = square()
    fb.setupGlyf({g: outline for g in glyphs})
    fb.setupHorizontalMetrics({g: (600, 100) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": style} if names else {})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200, fsSelection=0x40,
                usWeightClass=weight)
    fb.setupPost()
    font = fb.font
    if symbol_cmap:
        table = cmap_format_4(4)
        table.platformID, table.platEncID, table.language = 3, 0, 0
        table.cmap = {0xF000 + c: f"u{c:04X}" for c in codepoints}
        font["cmap"].tables = [table]
    if not names:
        font["name"].names = []
    return font


def collection(path, fonts):
    ttc = TTCollection()
    ttc.fonts = fonts
    ttc.save(path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    build("Test Arabic", "Regular", LATIN + ARABIC).save(os.path.join(out, "arabic.ttf"))
    build("Test Arabic", "Regular", LATIN + [c for c in ARABIC if c != 0x0649]).save(
        os.path.join(out, "arabic-without-0649.ttf"))
    build("Test Arabic", "Bold", LATIN + ARABIC, weight=700).save(os.path.join(out, "arabic-bold.ttf"))
    collection(os.path.join(out, "arabic-regular-and-bold.ttc"),
               [build("Test Arabic", "Regular", LATIN + ARABIC), build("Test Arabic", "Bold", LATIN + ARABIC, weight=700)])
    # Final bowls 300 units tall, half of a Latin x-height.
    bowls("Short Arabic", "Regular", 400, 300).save(os.path.join(out, "short-arabic.ttf"))
    build("Test Symbol", "Regular", LATIN, symbol_cmap=True).save(os.path.join(out, "symbol.ttf"))
    build("", "", LATIN, names=False).save(os.path.join(out, "nameless.ttf"))
    build("   ", "Regular", LATIN).save(os.path.join(out, "blank-family.ttf"))
    collection(os.path.join(out, "latin-then-arabic.ttc"),
               [build("Test Latin", "Regular", LATIN), build("Test Arabic", "Regular", LATIN + ARABIC)])
    collection(os.path.join(out, "yahei.ttc"), [
        build("Other Sans", "Regular", LATIN),
        build("MICROSOFT YAHEI", "Bold", LATIN),
        build("microsoft yahei", "Regular", LATIN),
    ])
    # An alef 0.73 em tall, as tall as a Latin "l", and a beh reaching deeper
    # than Latin does; an ideograph filling the em.
    tall("Tall Arabic", {0x0627: (0, 730), 0x0628: (-450, 300)}, 1900, -800).save(
        os.path.join(out, "tall-arabic.ttf"))
    tall("Tall Ideographs", {0x4E2D: (-120, 880), 0x4E00: (300, 400), 0x3042: (-50, 800), 0x3002: (-50, 150)}, 1500, -500).save(
        os.path.join(out, "tall-ideographs.ttf"))
    # One collection for both scripts, as fontconfig finds on Debian.
    collection(os.path.join(out, "noto-cjk.ttc"), [
        build("Noto Sans CJK JP", "Regular", LATIN),
        build("Noto Sans CJK SC", "Regular", LATIN),
    ])
    collection(os.path.join(out, "simsun.ttc"), [
        build("SimSun", "Bold", LATIN),
        build("SimSun", "Light", LATIN),
    ])


if __name__ == "__main__":
    main()
