#!/usr/bin/env python3
"""Builds one of the screens' icon fonts from Debian's Font Awesome 4.7 font.

Usage: make_icon_font.py <source.ttf> <output.ttf> <family> <code>=<source code>...

Each code point the screens name is drawn with the glyph the source font has
at the source code point; the output keeps only those glyphs and is renamed to
the family the screens ask for.
"""
import logging
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def main(argv):
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    if len(argv) < 5:
        sys.exit(__doc__)
    source, output, family = argv[1], argv[2], argv[3]
    mapping = {}
    for pair in argv[4:]:
        code, origin = pair.split("=")
        mapping[int(code, 16)] = int(origin, 16)

    font = TTFont(source)
    cmap = font.getBestCmap()
    missing = sorted(origin for origin in mapping.values() if origin not in cmap)
    if missing:
        sys.exit("%s has no glyph for %s" % (source, ", ".join("U+%04X" % c for c in missing)))
    names = {code: cmap[origin] for code, origin in mapping.items()}

    options = subset.Options()
    options.name_IDs = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=sorted(set(names.values())))
    subsetter.subset(font)

    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap = {code: name for code, name in names.items()
                          if table.format != 4 or code <= 0xFFFF}
    for record in font["name"].names:
        if record.nameID in (1, 4, 16):
            record.string = family
        elif record.nameID == 6:
            record.string = family.replace(" ", "")
        elif record.nameID == 2:
            record.string = "Regular"
    font.save(output)


if __name__ == "__main__":
    main(sys.argv)
