#!/usr/bin/env python3
"""Writes resources/fonts/: the fallback faces cut down to the characters the game draws that
the text faces (DejaVu Sans, a system package) lack, with their licences.

Usage: tools/fonts/gen_fonts.py [REPO_ROOT]   (scripts/deps.sh gen installs the sources)

A character goes into the subset of the first source below that has it, the face the game
picked for it when it opened the full fonts in this order; so every text draws as it did. Each
subset has the space too: the layout draws a space in the face of the character before it.
The same sources give the same bytes on every run.
"""
import os
import pathlib
import re
import sys

try:
    from fontTools import subset
    from fontTools.ttLib import TTFont
except ImportError:
    # Debian's fonttools is installed for the system interpreter, which a python3 earlier on the
    # PATH (pyenv, a virtual environment) may not see.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("gen_fonts: fontTools is missing (scripts/deps.sh gen installs fonttools)")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import font_text  # noqa: E402

TEXT_FACES = ["/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"]

OFL_NOTE = ("This Font Software is licensed under the SIL Open Font License, Version 1.1.", "https://openfontlicense.org")

# In fallback order. NanumGothic's regular face is left out: every character it has, the bold
# face has too, so the game never picked it.
SOURCES = [
    {
        "source": "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
        "package": "fonts-droid-fallback",
        "file": "PebblefordCJK-Regular.ttf",
        "family": "Pebbleford CJK",
        "style": "Regular",
        "origin": "Droid Sans Fallback (Google, Apache License 2.0)",
        "notice": "Copyright 2006, 2007, 2008, 2009, 2010 Google Corp. Droid is a trademark of Google Corp.",
        "licence": None,
        # Its few Hangul syllables (가) are of another design and weight than the Hangul face:
        # a word would mix the two.
        "leaves_hangul": True,
    },
    {
        "source": "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf",
        "package": "fonts-nanum",
        "file": "PebblefordHangul-Bold.ttf",
        "family": "Pebbleford Hangul",
        "style": "Bold",
        "origin": "NanumGothic Bold (NAVER, SIL Open Font License 1.1)",
        "notice": "Copyright (c) 2010, NAVER Corporation, with Reserved Font Name Nanum (see OFL.txt).",
        # The licence reserves the name Nanum: the subset goes by another one.
        "licence": OFL_NOTE,
    },
    {
        "source": "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf",
        "package": "fonts-noto-core",
        "file": "PebblefordDevanagari-Regular.ttf",
        "family": "Pebbleford Devanagari",
        "style": "Regular",
        "origin": "Noto Sans Devanagari (Google, SIL Open Font License 1.1)",
        "notice": "Copyright 2015 Google Inc. (see OFL-Noto.txt).",
        "licence": OFL_NOTE,
        # No earlier rendering to keep: the hinting goes, which halves the subset.
        "hinting": False,
    },
    {
        "source": "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf",
        "package": "fonts-noto-core",
        "file": "PebblefordThai-Regular.ttf",
        "family": "Pebbleford Thai",
        "style": "Regular",
        "origin": "Noto Sans Thai (Google, SIL Open Font License 1.1)",
        "notice": "Copyright 2016 Google Inc. (see OFL-Noto.txt).",
        "licence": OFL_NOTE,
        "hinting": False,
    },
]

# Name records that carry the font's name, in every language: replaced by the subset's own.
NAME_IDS = {1, 2, 3, 4, 6, 16, 17, 18, 20, 21, 22}


def is_hangul(c):
    o = ord(c)
    return 0xAC00 <= o <= 0xD7A3 or 0x1100 <= o <= 0x11FF or 0x3130 <= o <= 0x318F


def coverage(path):
    return set(TTFont(path, lazy=True).getBestCmap())


def rename(font, src):
    name = font["name"]
    name.names = [n for n in name.names if n.nameID not in NAME_IDS]
    ps = src["family"].replace(" ", "") + "-" + src["style"]
    version = font["head"].fontRevision
    records = {
        1: src["family"],
        2: src["style"],
        3: f"{version:.3f};{ps};subset",
        4: f"{src['family']} {src['style']}" if src["style"] != "Regular" else src["family"],
        6: ps,
        10: ("A subset of " + src["origin"] + " holding only the characters Pebbleford draws; "
             "modified by the Pebbleford project: other glyphs removed, renamed."),
    }
    if src["licence"]:
        records[13], records[14] = src["licence"]
    for name_id, text in records.items():
        name.setName(text, name_id, 3, 1, 0x409)
        if any(n.platformID == 1 for n in name.names):
            name.setName(text, name_id, 1, 0, 0)


def cut(src, chars, out):
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    # Hinting stays, so the subset draws the same pixels as the full face.
    options.hinting = src.get("hinting", True)
    # Visual TrueType's sources of the hinting: not read at run time.
    options.drop_tables += ["TSI0", "TSI1", "TSI2", "TSI3", "TSI5"]
    font = TTFont(src["source"], recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(ord(c) for c in chars))
    subsetter.subset(font)
    rename(font, src)
    font.save(out)


def ofl_text(package, head=""):
    """The licence (and for Nanum its copyright and reserved names), from Debian's copyright file."""
    path = f"/usr/share/doc/{package}/copyright"
    text = pathlib.Path(path).read_text(encoding="utf-8")
    block = re.search(r"^License: OFL-1\.1\n((?: .*\n?)+)", text, re.M)
    if not block:
        sys.exit(f"gen_fonts: no OFL-1.1 licence text in {path}")
    lines = [line[1:] for line in block.group(1).splitlines()]
    return head + "\n".join("" if line == "." else line for line in lines).rstrip() + "\n"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    missing = [p for p in TEXT_FACES + [s["source"] for s in SOURCES] if not os.path.exists(p)]
    if missing:
        sys.exit("gen_fonts: missing " + ", ".join(missing) + " (scripts/deps.sh gen installs them)")
    chars = font_text.characters(root)
    # What a text face lacks falls back, bold or regular.
    text_has = set.intersection(*(coverage(p) for p in TEXT_FACES))
    left = [c for c in chars if ord(c) not in text_has]
    out = root / "resources" / "fonts"
    out.mkdir(parents=True, exist_ok=True)
    notes = []
    for src in SOURCES:
        has = coverage(src["source"])
        mine = [c for c in left if ord(c) in has and not (src.get("leaves_hangul") and is_hangul(c))]
        left = [c for c in left if c not in mine]
        # A space after a character takes that character's face.
        cut(src, [" "] + mine, out / src["file"])
        print(f"{src['file']}: {len(mine)} characters, {os.path.getsize(out / src['file'])} bytes")
        notes.append(f"{src['file']}: {src['origin']}, from Debian's {src['package']}, cut down to the "
                     f"space and {len(mine)} characters; family renamed \"{src['family']}\". "
                     + src["notice"])
    if left:
        sys.exit("gen_fonts: no font has " + "".join(left) + " (" + ", ".join(f"U+{ord(c):04X}" for c in left) + ")")
    readme = ["The game's fallback faces for the characters DejaVu Sans lacks (Chinese, Japanese, Korean, "
              "Devanagari, Thai), "
              "written by tools/fonts/gen_fonts.py; do not edit them by hand.", ""]
    readme += notes
    readme += ["", "These are modified versions: every glyph the game never draws was removed and the "
               "fonts renamed (the SIL Open Font License reserves the name Nanum).",
               "Licences: OFL.txt (Pebbleford Hangul), OFL-Noto.txt (Pebbleford Devanagari, Pebbleford Thai), "
               "LICENSE-Apache-2.0.txt (Pebbleford CJK)."]
    (out / "README.txt").write_text("\n".join(readme) + "\n", encoding="utf-8")
    (out / "OFL.txt").write_text(ofl_text("fonts-nanum"), encoding="utf-8")
    noto = "Copyright 2010, 2012-2020 Google Inc.; 2015-2020 Google LLC. (Noto Sans Devanagari, Noto Sans Thai)\n\n"
    (out / "OFL-Noto.txt").write_text(ofl_text("fonts-noto-core", noto), encoding="utf-8")
    apache = pathlib.Path("/usr/share/common-licenses/Apache-2.0").read_text(encoding="utf-8")
    (out / "LICENSE-Apache-2.0.txt").write_text(apache, encoding="utf-8")


if __name__ == "__main__":
    main()
