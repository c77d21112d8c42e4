#!/usr/bin/env python3
"""Takes the screenshots of docs/screenshots/feel through the automation driver (headless,
software renderer, the same drawing as the window's screen) in English, Japanese and Korean.
Usage: shoot.py GAME RESOURCES OUTDIR"""
import json, os, subprocess, sys, tempfile

GAME, RES, OUT = sys.argv[1:4]
LANGS = {"en": "en_US.UTF-8", "ja": "ja_JP.UTF-8", "ko": "ko_KR.UTF-8"}


class Drive:
    def __init__(self, lang, *extra):
        env = dict(os.environ, LANG=LANGS[lang], LC_ALL=LANGS[lang], SDL_AUDIODRIVER="dummy")
        self.dir = tempfile.mkdtemp(prefix="pf-shots-")
        self.p = subprocess.Popen([GAME, "--resources", RES, "--drive", "-", "--data-dir", self.dir, *extra],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)

    def __call__(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        answer = json.loads(self.p.stdout.readline())
        if "error" in answer:
            raise SystemExit(f"{line}: {answer}")
        return answer

    def shot(self, name):
        self(f"screenshot {os.path.join(OUT, name)}")

    def close(self):
        self("quit")
        self.p.wait()


def free_tiles(d):
    return [t for t in d("state")["board"] if t["free"]]


def tap_match(d, skip=()):
    """Taps the three free tiles of one icon; returns the icon."""
    by = {}
    for t in free_tiles(d):
        by.setdefault(t["icon"], []).append(t)
    for icon, ts in sorted(by.items()):
        if len(ts) >= 3 and icon not in skip:
            for t in ts[:3]:
                d(f"tap {t['row']} {t['col']} {t['floor']}")
            return icon
    raise SystemExit("no free triple")


for lang in LANGS:
    d = Drive(lang, "--stage", "1", "--seed", "3")
    d("wait 1")
    d.shot(f"{lang}-hud-stage1.png")
    first = tap_match(d)
    d("wait 0.45")
    tap_match(d, skip=(first,))
    d("wait 0.42")
    d.shot(f"{lang}-match-points-and-combo.png")
    d("stage 13")
    d("wait 0.2")
    d.shot(f"{lang}-stage13-dropping-in.png")
    d("wait 1")
    d.shot(f"{lang}-stage13-layers.png")
    # The fail popup: taps that never make a triple.
    for _ in range(12):
        bar = [t["icon"] for t in d("state")["bar"]]
        cands = sorted(free_tiles(d), key=lambda t: bar.count(t["icon"]))
        cands = [t for t in cands if bar.count(t["icon"]) < 2] or cands
        t = cands[0]
        d(f"tap {t['row']} {t['col']} {t['floor']}")
        d("wait 0.45")
        if "PopupFail" in d("state")["popups"]:
            break
    d("wait 1")
    d.shot(f"{lang}-popup-fail.png")
    d("click replayBtn")
    d("wait 1")
    # Options over the stage list over the pause popup.
    d("click PuaseBtn")
    d("wait 0.5")
    d.shot(f"{lang}-popup-pause.png")
    d("click stageBtn")
    d("wait 0.5")
    d("click OptionBtn")
    d("wait 0.5")
    d.shot(f"{lang}-popup-options.png")
    d("click soundBtn")
    d("click musicBtn")
    d("wait 0.1")
    d.shot(f"{lang}-popup-options-off.png")
    d("click shareBtn")
    d("wait 0.3")
    d.shot(f"{lang}-share.png")
    for close in ("closeBtn", "closeBtn", "continueBtn"):
        d(f"click {close}")
        d("wait 0.4")
    # The offer, then a rewarded ad that is not there.
    d("set undo_item 0")
    d("stage 1")
    d("wait 1")
    d("click UndoBtn")
    d("wait 0.5")
    d.shot(f"{lang}-popup-offer.png")
    d("ad none")
    d("click showAdsBtn")
    d("wait 0.3")
    d.shot(f"{lang}-no-video.png")
    d.close()

print("done")
