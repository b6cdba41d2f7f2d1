#!/usr/bin/env python3
"""Writes latin_base_table.inc: the letter the 5 x 7 font shows for each Latin
letter beyond ASCII, taken from the Unicode character names.

A letter named "LATIN CAPITAL/SMALL LETTER X WITH ..." shows X; every other
letter of the ranges (ligatures, eth, thorn, clicks, ...) is '?', and what is
no letter at all is '.' (it ends a word). The German umlauts and sharp s are spelled with two letters by display_compat.cpp before
this table is asked.

Run: python3 platform/latin_base_table.py > platform/latin_base_table.inc
"""
import re
import unicodedata

RANGES = [(0x00C0, 0x0250), (0x1E00, 0x1F00)]
NAMED = re.compile(r"^LATIN (CAPITAL|SMALL) LETTER ([A-Z]) WITH ")


def entry(cp):
    ch = chr(cp)
    if not unicodedata.category(ch).startswith("L"):
        return "."
    match = NAMED.match(unicodedata.name(ch, ""))
    # "D WITH SMALL LETTER Z WITH CARON" is a digraph, not a D with a mark.
    if not match or " LETTER " in unicodedata.name(ch)[match.end() - 1:]:
        return "?"
    return match.group(2) if match.group(1) == "CAPITAL" else match.group(2).lower()


def main():
    print("// Made by latin_base_table.py from the Unicode %s character names; do not edit."
          % unicodedata.unidata_version)
    for first, end in RANGES:
        print("// U+%04X to U+%04X" % (first, end - 1))
        print("const char kLatinBase%04X[] =" % first)
        for row in range(first, end, 16):
            text = "".join(entry(cp) for cp in range(row, min(row + 16, end)))
            print('    "%s"%s  // U+%04X' % (text, ";" if row + 16 >= end else "", row))


if __name__ == "__main__":
    main()
