// The game in a phone's browser (Chromium, 390x844 CSS pixels at 3x, touch, mobile agent):
// a new player skips the tutorial, clears stage 1 by touch taps on the tiles, sees the clear
// popup (screenshot pixels), taps Next; after a reload, and offline through the page's worker,
// the stored stage is 2. On the way: a hidden tab draws nothing, back is the game's back,
// turning the phone lays the stage out wide at the page's own pixels, and the console shows
// no error. Then stored progress
// beside damaged journals and records (storage.js), and a stage half played that a reload, a
// tab closed and opened again, and a browser killed and started again (kill.js) bring back;
// the stage map scrolled by touch (map.js). Exit 77 (skipped) when Chromium cannot start.
// Usage: node e2e.js BUILD_WEB_FOLDER [SHOTS_FOLDER]
'use strict';
const fs = require('fs');
const path = require('path');
const { PHONE, serve, launch, phonePage, drive, openGame, designToCss } = require('./lib');
const { decode } = require('./png');
const { checkStoredProgress, CASES } = require('./storage');
const { checkKilledBrowser } = require('./kill');
const { checkMapByTouch } = require('./map');

const folder = path.resolve(process.argv[2] || 'build/web');
const shots = path.resolve(process.argv[3] || path.join(folder, '..', 'web-test'));

function fail(message) {
  console.error('FAIL: ' + message);
  process.exitCode = 1;
  throw new Error(message);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function tap(page, x, y) {
  await page.touchscreen.tap(x, y);
}

// What a resumed stage must give back: its board (places and icons), bar (in order) and score.
function position(state) {
  const place = (t) => `${t.row},${t.col},${t.floor}:${t.icon}`;
  return { stage: state.stage, board: state.board.map(place).sort(), bar: state.bar.map(place), score: state.score };
}

// Touch taps on tiles, each let to land.
async function tapTiles(page, tiles) {
  for (const t of tiles) {
    const at = await drive(page, `where ${t.row} ${t.col} ${t.floor}`);
    await tap(page, at.x, at.y);
    await sleep(450);
  }
  await sleep(1500);
}

// A new player skips the tutorial and plays part of stage 1 by touch (a triple, then one more
// tile); the page is reloaded at once, and the stage goes on where it was. One tap more, then
// the tab is closed and the game opened in a new one: it goes on again. Resolves with the
// failures.
async function checkResumeMidStage(browser, url) {
  const context = await browser.newContext(PHONE);
  const failures = [];
  const compare = (when, before, after) => {
    for (const key of Object.keys(before)) {
      if (JSON.stringify(after[key]) !== JSON.stringify(before[key])) {
        failures.push(`after ${when} the ${key} is ${JSON.stringify(after[key])}, not ${JSON.stringify(before[key])}`);
      }
    }
  };
  try {
    let { page } = await phonePage(context);
    await openGame(page, url);
    const skip = await drive(page, 'locate Skip');
    await tap(page, skip.x, skip.y);
    await sleep(500);
    let state = await drive(page, 'state');
    await tapTiles(page, [...state.board].sort((a, b) => a.icon - b.icon).slice(0, 4));
    const before = position(await drive(page, 'state'));
    if (before.stage !== 1 || before.board.length !== 5 || before.bar.length !== 1) {
      return [`four taps left stage ${before.stage} with ${before.board.length} tiles on the board and ${before.bar.length} in the bar (expected 1, 5 and 1)`];
    }
    await page.reload();
    await page.waitForFunction(() => window.pebbleford && window.pebbleford.firstBoardMs, null, { timeout: 60000 });
    await sleep(500);
    state = await drive(page, 'state');
    compare('a reload mid-stage', before, position(state));

    // A resumed stage comes back paused: back goes on with it.
    if (state.popups && state.popups.length) {
      await page.goBack();
      await sleep(900);
      state = await drive(page, 'state');
    }
    await tapTiles(page, [state.board.find((t) => t.free)]);
    const played = position(await drive(page, 'state'));
    if (played.board.length !== state.board.length - 1) failures.push(`the tap after the reload did not play: ${played.board.length} tiles on the board`);
    await page.close();
    ({ page } = await phonePage(context));
    await openGame(page, url);
    await sleep(500);
    compare('the tab was closed and the game opened again', played, position(await drive(page, 'state')));
  } finally {
    await context.close();
  }
  return failures;
}

// The browser's prefers-reduced-motion reaches the game: a tapped tile lands within a dozen
// frames there, and not without it. The frames are stepped in one evaluation, so the page's own
// loop adds none. Resolves with the failures.
async function checkReducedMotion(browser, url) {
  const failures = [];
  for (const reduce of [true, false]) {
    const context = await browser.newContext({ ...PHONE, reducedMotion: reduce ? 'reduce' : 'no-preference' });
    try {
      const { page } = await phonePage(context);
      await openGame(page, url);
      const skip = await drive(page, 'locate Skip');
      await tap(page, skip.x, skip.y);
      await sleep(500);
      await drive(page, 'stage 2');
      await sleep(1500);
      const state = await drive(page, 'state');
      const tile = state.board.find((t) => t.free);
      const landed = await page.evaluate((t) => {
        window.pebbleford.drive(`tap ${t.row} ${t.col} ${t.floor}`);
        window.pebbleford.drive('frames 12');
        const bar = JSON.parse(window.pebbleford.drive('state')).bar;
        return bar.length === 1 && bar[0].landed;
      }, tile);
      if (landed !== reduce) {
        failures.push(`with prefers-reduced-motion ${reduce ? 'reduce' : 'off'} a tile ${landed ? 'had' : 'had not'} landed 12 frames after its tap`);
      }
    } finally {
      await context.close();
    }
  }
  return failures;
}

async function main() {
  if (!fs.existsSync(path.join(folder, 'index.html'))) fail(`no page in ${folder}; run scripts/web --build`);
  fs.mkdirSync(shots, { recursive: true });
  const { browser, why } = await launch();
  if (!browser) {
    console.log('SKIPPED: ' + why);
    process.exitCode = 77;
    return;
  }
  const server = await serve(folder);
  try {
    const context = await browser.newContext(PHONE);
    const { page, errors } = await phonePage(context);
    // The driver asked before the game runs answers "starting", not a script error.
    await page.addInitScript(() => {
      window.__earlyDrive = [];
      const ask = () => {
        try {
          window.__earlyDrive.push(window.pebbleford.drive('state'));
        } catch (e) {
          window.__earlyDrive.push('threw: ' + e);
        }
      };
      document.addEventListener('DOMContentLoaded', ask);
    });
    await openGame(page, server.url);
    const early = await page.evaluate(() => window.__earlyDrive);
    if (!early.length || early.some((a) => a !== '{"error":"starting"}')) {
      fail(`drive() before the game runs answered ${JSON.stringify(early)}, not {"error":"starting"}`);
    }

    // The page is the phone's screen: the canvas at device pixels over the whole viewport,
    // nothing to scroll, select or long-press.
    const page0 = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      c.dispatchEvent(menu);
      return {
        canvas: [c.width, c.height, c.getBoundingClientRect().width, c.getBoundingClientRect().height],
        scroll: [document.scrollingElement.scrollHeight, innerHeight, document.scrollingElement.scrollWidth, innerWidth],
        menuBlocked: menu.defaultPrevented,
        select: getComputedStyle(document.body).userSelect,
      };
    });
    const [cw, ch, ccw, cch] = page0.canvas;
    if (ccw !== PHONE.viewport.width || cch !== PHONE.viewport.height || cw !== ccw * 3 || ch !== cch * 3) {
      fail(`the canvas is ${cw}x${ch} device pixels over ${ccw}x${cch} CSS pixels`);
    }
    if (page0.scroll[0] > page0.scroll[1] || page0.scroll[2] > page0.scroll[3]) fail(`the page scrolls: ${page0.scroll}`);
    if (!page0.menuBlocked || page0.select !== 'none') fail(`long press or selection is not blocked: ${JSON.stringify(page0)}`);

    const soundState = () =>
      page.evaluate(() => {
        const ctx = window.Module.SDL2 && window.Module.SDL2.audioContext;
        return ctx ? ctx.state : 'none';
      });
    // The game opened its sound (headless Chromium may let it run before a gesture; a phone
    // holds it until the first touch, which the page answers by resuming it).
    const soundBefore = await soundState();
    if (soundBefore === 'none' || soundBefore === 'closed') fail(`the game has no sound output: ${soundBefore}`);

    // A new player: the tutorial is up; skip it with a tap on its control.
    let state = await drive(page, 'state');
    if (state.stage !== 1) fail(`a new player starts at stage ${state.stage}, not 1`);
    const skip = await drive(page, 'locate Skip');
    await tap(page, skip.x, skip.y);
    await sleep(500);
    // Sound starts with the first touch.
    const audio = await soundState();
    if (audio !== 'running') fail(`after the first touch the sound is ${audio}, not running`);
    // The music is not in the first download: fetched once the first board is up, then read
    // where the game looks for it (a file it cannot read is a console error).
    const music = await page.waitForFunction(() => {
      const entry = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/sounds/bgm.ogg'));
      const there = window.Module.FS.analyzePath('/resources/sounds/bgm.ogg').exists;
      return entry && there && { fetched: entry.startTime, board: window.pebbleford.firstBoardMs };
    }, null, { timeout: 20000 }).then((h) => h.jsonValue(), () => null);
    if (!music) fail('the music was not fetched and written to /resources/sounds/bgm.ogg');
    if (music.fetched < music.board) fail(`the music was fetched at ${music.fetched} ms, before the first board (${music.board} ms)`);
    const done = await drive(page, 'get tutorial_done');
    if (done.value !== 1) fail(`the tutorial's skip did not store tutorial_done: ${JSON.stringify(done)}`);

    // Stage 1 by touch: icon by icon, so that each three match.
    state = await drive(page, 'state');
    const tiles = [...state.board].sort((a, b) => a.icon - b.icon);
    if (tiles.length !== 9) fail(`stage 1 should have 9 tiles, the page has ${tiles.length}`);
    for (const [i, t] of tiles.entries()) {
      const at = await drive(page, `where ${t.row} ${t.col} ${t.floor}`);
      await tap(page, at.x, at.y);
      await sleep(450);
      if (i === 0) {
        // One tap is one click: the first tile is in the bar, alone.
        const s = await drive(page, 'state');
        const inBar = s.bar.length;
        if (s.board.length !== 8 || inBar !== 1) {
          fail(`after one tap: ${s.board.length} tiles on the board, ${inBar} in the bar (expected 8 and 1)`);
        }
        // A screen reader hears the move from the page's polite live region.
        const live = await page.evaluate(() => {
          const region = document.getElementById('announce');
          return { polite: region.getAttribute('aria-live'), lines: [...region.childNodes].map((p) => p.textContent) };
        });
        if (live.polite !== 'polite' || !live.lines.some((l) => / to the bar, 1 of 3$/.test(l))) {
          fail(`after one tap the live region says ${JSON.stringify(live)}, not "... to the bar, 1 of 3"`);
        }
        const label = await page.evaluate(() => document.getElementById('canvas').getAttribute('aria-label'));
        if (!label || !label.includes('Arrow keys')) fail(`the canvas is labelled ${JSON.stringify(label)}`);
      }
    }
    // The landing, the cleared board's hold (0.6 s) and the popup's opening.
    await sleep(2000);
    const shotPath = path.join(shots, 'cleared.png');
    const png = decode(await page.screenshot({ path: shotPath }));
    const dpr = PHONE.deviceScaleFactor;
    const px = (x, y) => {
      const c = designToCss(x, y);
      return png.pixel(c.x * dpr, c.y * dpr);
    };
    const [pr, pg, pb] = px(360, 760);
    if (!(pr > 230 && pg > 225 && pb > 200)) fail(`no clear popup over the board: panel pixel (${pr}, ${pg}, ${pb}); see ${shotPath}`);
    const [dr, dg, db] = px(30, 1200);
    if (!(dr + dg + db < 400)) fail(`the screen around the clear popup is not dimmed: (${dr}, ${dg}, ${db})`);

    const next = await drive(page, 'locate closeBtn');
    await tap(page, next.x, next.y);
    await sleep(1200);
    state = await drive(page, 'state');
    if (state.stage !== 2) fail(`after Next the page plays stage ${state.stage}, not 2`);

    // A new visit finds the stored progress.
    await page.reload();
    await page.waitForFunction(() => window.pebbleford && window.pebbleford.firstBoardMs, null, { timeout: 60000 });
    state = await drive(page, 'state');
    // A stage in progress comes back paused; back goes on with it.
    if (state.popups && state.popups.length) {
      await page.goBack();
      await sleep(900);
      state = await drive(page, 'state');
    }
    const stored = await drive(page, 'get max_stage');
    if (state.stage !== 2 || stored.value !== 2) {
      fail(`after a reload: stage ${state.stage}, stored max_stage ${JSON.stringify(stored)} (expected 2 and 2)`);
    }
    const analytics = await page.evaluate(() => JSON.parse(localStorage.getItem('pebbleford.analytics') || '[]'));
    if (!Array.isArray(analytics) || analytics.length === 0) fail('no analytics event was kept in the page storage');
    // A hidden tab runs no frames: a touch waits until the page is shown again.
    const setHidden = (hidden) =>
      page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { value: h, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
    await setHidden(true);
    await sleep(300);
    const hiddenSound = await soundState();
    if (hiddenSound !== 'suspended') fail(`a hidden tab's sound is ${hiddenSound}, not suspended`);
    const hiddenFrom = await page.evaluate(() => window.pebbleford.framesDrawn());
    const first = state.board.find((t) => t.free);
    const firstAt = await drive(page, `where ${first.row} ${first.col} ${first.floor}`);
    await tap(page, firstAt.x, firstAt.y);
    await sleep(1000);
    const hiddenTo = await page.evaluate(() => window.pebbleford.framesDrawn());
    if (hiddenTo !== hiddenFrom) fail(`a hidden tab drew ${hiddenTo - hiddenFrom} frames`);
    const boardBefore = state.board.length;
    await setHidden(false);
    await sleep(1000);
    state = await drive(page, 'state');
    if (state.board.length !== boardBefore - 1 || state.bar.length !== 1) {
      fail(`the touch made while hidden did not play once shown: ${state.board.length} tiles on the board, ${state.bar.length} in the bar`);
    }

    // The browser's back is the game's back: it pauses, and again closes the pause popup.
    await page.goBack();
    await sleep(900);
    state = await drive(page, 'state');
    if (!state.popups || state.popups.length !== 1) fail(`back did not open one pause popup: ${JSON.stringify(state.popups)}`);
    await page.goBack();
    await sleep(900);
    state = await drive(page, 'state');
    if (state.popups.length !== 0) fail(`a second back did not close the popup: ${JSON.stringify(state.popups)}`);
    if (!page.url().startsWith(server.url)) fail(`back left the game for ${page.url()}`);

    // The pause popup in the page: told in the live region, its buttons real buttons that take
    // the page's focus, Tab goes round them, Enter presses the game's own.
    await page.goBack();
    await sleep(900);
    const focused = () =>
      page.evaluate(() => {
        const a = document.activeElement;
        return a && a.closest('#popup') ? a.dataset.name : a ? a.id || a.tagName : null;
      });
    const told = await page.evaluate(() => [...document.getElementById('announce').childNodes].map((p) => p.textContent));
    if (!told.includes('Paused. Buttons: Options, Continue, Replay, Stages, Map')) fail(`the pause popup was told as ${JSON.stringify(told)}`);
    if ((await focused()) !== 'continueBtn') fail(`the open popup's first button has not the focus: ${await focused()}`);
    await page.keyboard.press('Tab');
    if ((await focused()) !== 'replayBtn') fail(`Tab went to ${await focused()}, not the popup's next button`);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await sleep(900);
    state = await drive(page, 'state');
    if (state.popups.length !== 0) fail(`Enter on the mirrored Continue left the popups ${JSON.stringify(state.popups)}`);
    if ((await focused()) !== 'canvas') fail(`after the popup closed the focus is on ${await focused()}, not the canvas`);

    // Turned sideways, the page lays the stage out anew for the wide screen at its own pixels
    // (not the upright screen in a thin column): the board's cells at least 0.8 of their
    // upright size, every tile on the page, and a touch there plays.
    const cellSize = async () => {
      const s = await drive(page, 'state');
      const at = new Map(s.board.map((t) => [`${t.row},${t.col},${t.floor}`, t]));
      for (const t of s.board) {
        const next = at.get(`${t.row + 1},${t.col},${t.floor}`);
        if (!next) continue;
        const a = await drive(page, `where ${t.row} ${t.col} ${t.floor}`);
        const b = await drive(page, `where ${next.row} ${next.col} ${next.floor}`);
        return Math.hypot(a.x - b.x, a.y - b.y);
      }
      fail('no two neighbouring tiles on the board');
    };
    const upright = await cellSize();
    const turned = { width: PHONE.viewport.height, height: PHONE.viewport.width };
    await page.setViewportSize(turned);
    await sleep(800);
    const side = decode(await page.screenshot({ path: path.join(shots, 'landscape.png') }));
    if (side.width !== turned.width * dpr) fail(`the landscape screenshot is ${side.width} pixels wide`);
    const canvasSide = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    if (canvasSide[0] !== turned.width * dpr || canvasSide[1] !== turned.height * dpr) {
      fail(`turned, the canvas is ${canvasSide} device pixels, not the page's ${turned.width * dpr}x${turned.height * dpr}`);
    }
    const sideways = await cellSize();
    if (sideways < 0.8 * upright) fail(`turned, the board's cells are ${sideways.toFixed(1)} CSS px against ${upright.toFixed(1)} upright`);
    state = await drive(page, 'state');
    for (const t of state.board) {
      const at = await drive(page, `where ${t.row} ${t.col} ${t.floor}`);
      if (at.x < 0 || at.y < 0 || at.x > turned.width || at.y > turned.height) fail(`turned, tile ${t.row},${t.col} is off the page at ${at.x},${at.y}`);
    }
    const turnedFree = state.board.find((t) => t.free);
    const turnedAt = await drive(page, `where ${turnedFree.row} ${turnedFree.col} ${turnedFree.floor}`);
    await tap(page, turnedAt.x, turnedAt.y);
    await sleep(1000);
    const afterTurnedTap = await drive(page, 'state');
    if (afterTurnedTap.board.length !== state.board.length - 1) fail(`a touch on a tile of the turned page did not take it (${afterTurnedTap.board.length} tiles left of ${state.board.length})`);
    await page.setViewportSize(PHONE.viewport);
    await sleep(500);

    // The offline copy: with the network gone, the page still starts and finds its progress.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await context.setOffline(true);
    await page.reload();
    await page.waitForFunction(() => window.pebbleford && window.pebbleford.firstBoardMs, null, { timeout: 60000 });
    state = await drive(page, 'state');
    if (state.stage !== 2) fail(`offline, the page plays stage ${state.stage}, not 2`);
    await context.setOffline(false);
    if (errors.length) fail('the console showed errors:\n  ' + errors.join('\n  '));
    await context.close();

    // Damaged journals and records beside stored progress.
    const storeFailures = await checkStoredProgress(browser, server.url);
    if (storeFailures.length) fail('stored progress under a damaged store:\n  ' + storeFailures.join('\n  '));

    // A stage in progress survives a reload.
    const resumeFailures = await checkResumeMidStage(browser, server.url);
    resumeFailures.push(...(await checkKilledBrowser(server.url, position)));
    if (resumeFailures.length) fail('the stage in progress did not come back:\n  ' + resumeFailures.join('\n  '));

    // The stage map by touch.
    const mapFailures = await checkMapByTouch(browser, server.url, shots);
    if (mapFailures.length) fail('the stage map:\n  ' + mapFailures.join('\n  '));
    const motionFailures = await checkReducedMotion(browser, server.url);
    if (motionFailures.length) fail('the page did not honour reduced motion:\n  ' + motionFailures.join('\n  '));
    console.log(`PASS: stage 1 cleared by touch in the phone page; stage 2 stored across a reload and offline (${analytics.length} analytics events kept); max_stage kept beside ${CASES.length} damaged journals and records; a stage half played came back after a reload, a closed tab and a killed browser; the map follows a drag and carries a flick on; reduced motion followed the browser's setting`);
  } finally {
    server.stop();
    await browser.close();
  }
}

main().catch((e) => {
  if (!process.exitCode) {
    console.error('FAIL: ' + (e.stack || e));
    process.exitCode = 1;
  }
});
