// The stage map in the phone page, by touch: the pause popup's Map button opens it on the
// current stage; a slow drag moves the path with the finger and stops with it; a flick carries
// on after the finger lifts. Resolves with the failures.
'use strict';
const path = require('path');
const { PHONE, phonePage, drive, openGame } = require('./lib');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A touch from (x, y) moved by dy CSS pixels in `steps` moves `stepMs` apart, then held
// `holdMs` and lifted.
async function swipe(cdp, x, y, dy, steps, stepMs, holdMs) {
  const point = (py) => [{ x, y: py, id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(y) });
  for (let i = 1; i <= steps; i++) {
    await sleep(stepMs);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(y + (dy * i) / steps) });
  }
  await sleep(holdMs);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// Polls the driver until `ok(state)` holds (a loaded machine takes its time); the last state.
async function waitState(page, ok) {
  let state = null;
  for (let i = 0; i < 100; i++) {
    state = await drive(page, 'state');
    if (ok(state)) break;
    await sleep(100);
  }
  return state;
}

async function checkMapByTouch(browser, url, shots) {
  const failures = [];
  const context = await browser.newContext(PHONE);
  const { page, errors } = await phonePage(context);
  try {
    await openGame(page, url);
    // A new player: the tutorial's skip first.
    const skip = await drive(page, 'locate Skip');
    await page.touchscreen.tap(skip.x, skip.y);
    await sleep(500);
    await drive(page, 'set max_stage 30');
    await drive(page, 'stage 20');
    await sleep(1500);
    await drive(page, 'click PuaseBtn');
    await waitState(page, (s) => s.popups.includes('PopupStop'));
    await sleep(500);
    const mapBtn = await drive(page, 'locate mapBtn');
    await page.touchscreen.tap(mapBtn.x, mapBtn.y);
    const state = await waitState(page, (s) => JSON.stringify(s.popups) === '["PopupMap"]');
    await sleep(600);
    if (JSON.stringify(state.popups) !== '["PopupMap"]') failures.push(`the Map button opened ${JSON.stringify(state.popups)}`);
    await page.screenshot({ path: path.join(shots, 'map.png') });
    const node = async () => (await drive(page, 'locate map:20')).y;
    const start = await node();
    if (start < 200 || start > 650) failures.push(`stage 20 is not in the middle of the map: y ${start}`);
    const cdp = await context.newCDPSession(page);
    // Up by 80 CSS pixels, slowly, held still before lifting: the path follows and stops.
    await swipe(cdp, 195, 520, -80, 8, 60, 250);
    await sleep(300);
    const dragged = await node();
    const moved = start - dragged;
    if (Math.abs(moved - 80) > 12) failures.push(`a slow drag of 80 CSS pixels moved stage 20 by ${moved}`);
    await sleep(500);
    if (Math.abs((await node()) - dragged) > 1) failures.push('the path moved on after a drag held still');
    // A short flick down: it goes on after the finger lifts.
    await swipe(cdp, 195, 380, 40, 3, 16, 0);
    const lifted = await node();
    await sleep(400);
    const after = await node();
    if (!(after - lifted > 8)) failures.push(`no momentum after a flick: stage 20 at ${lifted}, then ${after}`);
    if (errors.length) failures.push('the console showed errors: ' + errors.join('; '));
  } catch (e) {
    failures.push('the map by touch: ' + e.message);
  } finally {
    await context.close();
  }
  return failures;
}

module.exports = { checkMapByTouch };
