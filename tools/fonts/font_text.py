#!/usr/bin/env python3
"""Prints every character the game can draw as text: printable ASCII and Latin-1, every
non-ASCII character of the resources and of the game's sources (its texts and tables), and the
parts the shaper draws some of them with.
Usage: font_text.py REPO_ROOT"""
import pathlib
import sys
import unicodedata


def characters(root):
    root = pathlib.Path(root)
    chars = {chr(c) for c in range(0x20, 0x7F)} | {chr(c) for c in range(0xA0, 0x100)}
    chars |= {"\u2026", "\u2013", "\u2014", "\u2018", "\u2019", "\u201C", "\u201D", "\u00D7"}
    for folder, patterns in (("resources", ("*.json",)), ("game", ("*.cpp", "*.h")),
                             ("framework", ("*.cpp", "*.h"))):
        for pattern in patterns:
            for path in (root / folder).rglob(pattern):
                chars |= {c for c in path.read_text(encoding="utf-8") if ord(c) > 0x7F}
    # The shaper of the Indic and Thai scripts draws some characters as their parts (Thai sara
    # am as nikhahit and sara aa, a Devanagari letter with nukta as the letter and the nukta).
    for c in list(chars):
        if 0x0900 <= ord(c) <= 0x0EFF:
            chars |= set(unicodedata.normalize("NFKD", c))
    chars = {c for c in chars if c.isprintable() and not ("\uD800" <= c <= "\uDFFF")}
    return "".join(sorted(chars))


if __name__ == "__main__":
    sys.stdout.write(characters(sys.argv[1]))
