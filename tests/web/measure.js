// Measures the web build in headless Chromium as a phone (a measuring script, not a test):
//   transfer   bytes the first visit loads, as the server sends them (gzip)
//   start      navigation -> first drawn board, median of 5 fresh visits
//   flights    frames per second and the longest frame over 10 s of tile flights
//   idle       frames drawn over 5 s with nothing moving
// With --shots DIR it also writes the phone screenshots (portrait and landscape).
// Usage: node measure.js BUILD_WEB_FOLDER [--shots DIR]
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { PHONE, serve, launch, phonePage, drive, openGame } = require('./lib');

const folder = path.resolve(process.argv[2] || 'build/web');
const shotsAt = process.argv.indexOf('--shots');
const shots = shotsAt > 0 ? path.resolve(process.argv[shotsAt + 1]) : null;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const TALLEST = 14;
// PEBBLEFORD_MEASURE_DPR=N measures the flights at another device pixel ratio (to tell the
// browser's fill rate from the game's own work).
const FLIGHT_PHONE = process.env.PEBBLEFORD_MEASURE_DPR
  ? { deviceScaleFactor: Number(process.env.PEBBLEFORD_MEASURE_DPR) }
  : {};

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// A page where the player has seen the tutorial, playing STAGE.
async function playing(browser, url, stage, options = {}) {
  const context = await browser.newContext({ ...PHONE, ...options });
  const { page, errors } = await phonePage(context);
  await openGame(page, url);
  await drive(page, 'set tutorial_done 1');
  await page.reload();
  await openGame(page, url);
  if (stage) await drive(page, `stage ${stage}`);
  await sleep(1200);
  return { context, page, errors };
}

// Taps free tiles three of an icon at a time, by touch, for `seconds`.
async function playFlights(page, seconds) {
  const end = Date.now() + seconds * 1000;
  let taps = 0;
  while (Date.now() < end) {
    const s = await drive(page, 'state');
    if (!s.playing || s.board.length === 0) {
      await drive(page, `stage ${TALLEST}`);
      await sleep(300);
      continue;
    }
    const byIcon = new Map();
    for (const t of s.board.filter((t) => t.free)) byIcon.set(t.icon, [...(byIcon.get(t.icon) || []), t]);
    const inBar = new Map();
    for (const b of s.bar || []) inBar.set(b.icon, (inBar.get(b.icon) || 0) + 1);
    let pick = null;
    for (const [icon, list] of byIcon) {
      if (list.length + (inBar.get(icon) || 0) >= 3) {
        pick = list.slice(0, 3 - (inBar.get(icon) || 0));
        break;
      }
    }
    if (!pick) {
      await drive(page, `stage ${TALLEST}`);
      await sleep(300);
      continue;
    }
    for (const t of pick) {
      const at = await drive(page, `where ${t.row} ${t.col} ${t.floor}`);
      await page.touchscreen.tap(at.x, at.y);
      taps++;
      await sleep(120);
    }
  }
  return taps;
}

// Records each animation frame's time and whether the game drew in it.
async function startFrameLog(page) {
  await page.evaluate(() => {
    window.__frames = [];
    let last = window.pebbleford.framesDrawn();
    const tick = (t) => {
      const now = window.pebbleford.framesDrawn();
      window.__frames.push([t, now - last]);
      last = now;
      if (window.__frames.length < 100000) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
}

async function frameLog(page) {
  return page.evaluate(() => window.__frames);
}

async function transfer(browser, url) {
  const context = await browser.newContext(PHONE);
  const { page } = await phonePage(context);
  const sizes = new Map();
  page.on('requestfinished', async (request) => {
    const s = await request.sizes().catch(() => null);
    if (s) sizes.set(request.url(), (sizes.get(request.url()) || 0) + s.responseBodySize + s.responseHeadersSize);
  });
  await openGame(page, url);
  await sleep(2000);
  await context.close();
  let total = 0;
  for (const v of sizes.values()) total += v;
  // What the same files weigh gzip-compressed, whoever fetches them (the worker too).
  let gz = 0;
  for (const f of fs.readdirSync(folder, { recursive: true })) {
    const file = path.join(folder, f);
    if (fs.statSync(file).isFile()) gz += zlib.gzipSync(fs.readFileSync(file), { level: 6 }).length;
  }
  return { network: total, requests: sizes.size, folderGzip: gz };
}

async function startTimes(browser, url) {
  const times = [];
  for (let i = 0; i < 5; i++) {
    const context = await browser.newContext(PHONE);
    const { page } = await phonePage(context);
    times.push(await openGame(page, url));
    await context.close();
  }
  return times;
}

async function screenshots(browser, url) {
  fs.mkdirSync(shots, { recursive: true });
  const orientations = {
    portrait: {},
    landscape: { viewport: { width: PHONE.viewport.height, height: PHONE.viewport.width } },
  };
  for (const [name, options] of Object.entries(orientations)) {
    // First run: the tutorial.
    let context = await browser.newContext({ ...PHONE, ...options });
    let { page } = await phonePage(context);
    await openGame(page, url);
    await sleep(800);
    await page.screenshot({ path: path.join(shots, `tutorial-${name}.png`) });
    await context.close();

    // The tallest stage's board, then the pause popup over it.
    ({ context, page } = await playing(browser, url, TALLEST, options));
    await page.screenshot({ path: path.join(shots, `board-stage${TALLEST}-${name}.png`) });
    const pause = await drive(page, 'locate PuaseBtn');
    await page.touchscreen.tap(pause.x, pause.y);
    await sleep(1200);
    await page.screenshot({ path: path.join(shots, `popup-pause-${name}.png`) });
    await context.close();

    // The sponsor card: the extra slot is bought by a rewarded ad.
    ({ context, page } = await playing(browser, url + '?ads=always&ad_seconds=30', 3, options));
    const slot = await drive(page, 'locate AddSlotBtn');
    await page.touchscreen.tap(slot.x, slot.y);
    await sleep(1200);
    const watch = await drive(page, 'locate showAdsBtn').catch(() => null);
    if (watch) {
      await page.touchscreen.tap(watch.x, watch.y);
      await sleep(1500);
    }
    await page.screenshot({ path: path.join(shots, `sponsor-card-${name}.png`) });
    await context.close();
  }
}

async function main() {
  const { browser, why } = await launch();
  if (!browser) {
    console.log('SKIPPED: ' + why);
    process.exitCode = 77;
    return;
  }
  const server = await serve(folder);
  try {
    const t = await transfer(browser, server.url);
    console.log(`transfer: ${(t.network / 1e6).toFixed(2)} MB over ${t.requests} requests on the first visit ` +
      `(the whole build gzip-compressed: ${(t.folderGzip / 1e6).toFixed(2)} MB; limit 8 MB)`);

    const times = await startTimes(browser, server.url);
    console.log(`start: navigation to first drawn board ${times.map((v) => v.toFixed(0)).join(', ')} ms; ` +
      `median ${median(times).toFixed(0)} ms (limit 1500)`);

    const { page, errors, context } = await playing(browser, server.url, TALLEST, FLIGHT_PHONE);
    await startFrameLog(page);
    const stepBefore = await page.evaluate(() => window.pebbleford.stepMs());
    const taps = await playFlights(page, 10);
    const stepMs = (await page.evaluate(() => window.pebbleford.stepMs())) - stepBefore;
    const flights = await frameLog(page);
    const drawnFrames = flights.filter((f) => f[1] > 0);
    let longest = 0, over = 0;
    for (let i = 1; i < flights.length; i++) {
      if (!flights[i][1]) continue;
      const dt = flights[i][0] - flights[i - 1][0];
      longest = Math.max(longest, dt);
      if (dt > 33.4) over++;
    }
    const span = (flights[flights.length - 1][0] - flights[0][0]) / 1000;
    console.log(`flights (device pixel ratio ${FLIGHT_PHONE.deviceScaleFactor || PHONE.deviceScaleFactor}): ${taps} taps in ${span.toFixed(1)} s; ${(drawnFrames.length / span).toFixed(1)} drawn ` +
      `frames per second (${(flights.length / span).toFixed(1)} animation frames per second); longest frame ` +
      `${longest.toFixed(1)} ms; ${over} frames over 33 ms; the game's own step ` +
      `${(stepMs / Math.max(1, drawnFrames.length)).toFixed(1)} ms a drawn frame on average`);

    await sleep(3000);
    const before = await page.evaluate(() => window.pebbleford.framesDrawn());
    await sleep(5000);
    const after = await page.evaluate(() => window.pebbleford.framesDrawn());
    console.log(`idle: ${after - before} frames drawn over 5 s with nothing moving`);
    if (errors.length) console.log('console errors:\n  ' + errors.join('\n  '));
    await context.close();

    if (shots) {
      await screenshots(browser, server.url);
      console.log(`screenshots in ${shots}`);
    }
  } finally {
    server.stop();
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e.stack || e);
  process.exitCode = 1;
});
