#!/usr/bin/env python3
"""Prints every character the game can draw as text: printable ASCII and Latin-1, and every
non-ASCII character of the resources and of the game's sources (its texts and tables).
Usage: font_text.py REPO_ROOT"""
import pathlib
import sys


def characters(root):
    root = pathlib.Path(root)
    chars = {chr(c) for c in range(0x20, 0x7F)} | {chr(c) for c in range(0xA0, 0x100)}
    chars |= {"\u2026", "\u2013", "\u2014", "\u2018", "\u2019", "\u201C", "\u201D", "\u00D7"}
    for folder, patterns in (("resources", ("*.json",)), ("game", ("*.cpp", "*.h")),
                             ("framework", ("*.cpp", "*.h"))):
        for pattern in patterns:
            for path in (root / folder).rglob(pattern):
                chars |= {c for c in path.read_text(encoding="utf-8") if ord(c) > 0x7F}
    chars = {c for c in chars if c.isprintable() and not ("\uD800" <= c <= "\uDFFF")}
    return "".join(sorted(chars))


if __name__ == "__main__":
    sys.stdout.write(characters(sys.argv[1]))
