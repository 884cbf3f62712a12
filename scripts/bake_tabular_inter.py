#!/usr/bin/python3
"""Writes "Inter Tab": copies of the bundled Inter faces whose digits are the tabular ones.

Qt 6.4 cannot switch OpenType features on, so the substitutions of Inter's `tnum` feature are
applied to the character map once, here, and the result is renamed so that it can sit beside
Inter. The copies are committed (assets/fonts/InterTab-*.otf); run this again only when Inter
itself changes:

    /usr/bin/python3 scripts/bake_tabular_inter.py

Needs fontTools (Debian: python3-fonttools). Inter is under the SIL Open Font License 1.1 with
no Reserved Font Name, so a modified copy may keep "Inter" in its name; it ships under the same
licence (assets/fonts/Inter-OFL.txt).
"""

import pathlib
import sys

from fontTools.ttLib import TTFont

FONTS = pathlib.Path(__file__).resolve().parent.parent / "assets" / "fonts"
FACES = ["Regular", "Medium", "SemiBold", "Bold"]
FAMILY, NEW_FAMILY = "Inter", "Inter Tab"
PS_FAMILY, NEW_PS_FAMILY = "Inter", "InterTab"


def tnum_substitutions(font):
    gsub = font["GSUB"].table
    indices = set()
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag == "tnum":
            indices.update(record.Feature.LookupListIndex)
    mapping = {}
    for index in sorted(indices):
        lookup = gsub.LookupList.Lookup[index]
        for subtable in lookup.SubTable:
            if lookup.LookupType == 7:  # extension: the real subtable is inside
                subtable = subtable.ExtSubTable
            if subtable.LookupType == 1:
                mapping.update(subtable.mapping)
    return mapping


def rename(font):
    for record in font["name"].names:
        text = record.toUnicode()
        if record.nameID == 6:
            new = text.replace(PS_FAMILY + "-", NEW_PS_FAMILY + "-", 1)
        elif record.nameID in (1, 3, 4, 16, 21) and FAMILY in text:
            new = text.replace(FAMILY, NEW_FAMILY, 1)
        else:
            continue
        record.string = new
    if "CFF " in font:
        cff = font["CFF "].cff
        old_name = cff.fontNames[0]
        cff.fontNames[0] = old_name.replace(PS_FAMILY + "-", NEW_PS_FAMILY + "-", 1)
        top = cff.topDictIndex[0]
        if hasattr(top, "FamilyName"):
            top.FamilyName = top.FamilyName.replace(FAMILY, NEW_FAMILY, 1)
        if hasattr(top, "FullName"):
            top.FullName = top.FullName.replace(FAMILY, NEW_FAMILY, 1)


def bake(face):
    source = FONTS / f"Inter-{face}.otf"
    target = FONTS / f"InterTab-{face}.otf"
    font = TTFont(source)
    mapping = tnum_substitutions(font)
    changed = 0
    for table in font["cmap"].tables:
        for codepoint, glyph in list(table.cmap.items()):
            if glyph in mapping:
                table.cmap[codepoint] = mapping[glyph]
                changed += 1
    rename(font)
    font.save(target)
    print(f"{target.name}: {len(mapping)} tabular glyphs, {changed} character map entries")
    return len(mapping) > 0


if __name__ == "__main__":
    sys.exit(0 if all([bake(face) for face in FACES]) else 1)
