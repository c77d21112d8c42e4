// A browser killed mid-stage: Chromium with a profile folder of its own is started, the game
// opened, part of stage 1 played by clicks and, once the moves have settled, the browser is
// killed (SIGKILL, no unload of any kind). Started again on the same profile, the page must go
// on with the same board, bar and score.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { drive } = require('./lib');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Chromium on PROFILE, reached through its debugging port; resolves with { child, browser }.
async function start(profile) {
  const { chromium } = require('playwright-core');
  const portFile = path.join(profile, 'DevToolsActivePort');
  fs.rmSync(portFile, { force: true });
  const child = spawn(
    process.env.PEBBLEFORD_CHROMIUM || '/usr/bin/chromium',
    ['--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--window-size=390,844',
      `--user-data-dir=${profile}`, '--remote-debugging-port=0', '--no-first-run', 'about:blank'],
    // A group of its own, so that the kill takes its helper processes with it.
    { detached: true, stdio: 'ignore' }
  );
  for (let i = 0; i < 300; i++) {
    const lines = fs.existsSync(portFile) ? fs.readFileSync(portFile, 'utf8').split('\n') : [];
    if (lines.length >= 2 && /^\d+$/.test(lines[0])) {
      const browser = await chromium.connectOverCDP(`http://127.0.0.1:${lines[0]}`);
      return { child, browser };
    }
    if (child.exitCode !== null) break;
    await sleep(100);
  }
  try { process.kill(-child.pid, 'SIGKILL'); } catch (e) {}
  throw new Error('Chromium with a profile folder did not start');
}

async function openGame(browser, url) {
  const context = browser.contexts()[0];
  const page = context.pages()[0] || (await context.newPage());
  await page.setViewportSize({ width: 390, height: 844 });
  await page.goto(url);
  await page.waitForFunction(() => window.pebbleford && window.pebbleford.firstBoardMs, null, { timeout: 60000 });
  await sleep(500);
  return page;
}

function kill(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once('exit', () => resolve());
    try { process.kill(-child.pid, 'SIGKILL'); } catch (e) { resolve(); }
  });
}

// POSITION gives what must come back of a state. Resolves with the failures.
async function checkKilledBrowser(url, position) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pebbleford-web-kill-'));
  let run = null;
  try {
    run = await start(profile);
    let page = await openGame(run.browser, url);
    const click = async (x, y) => {
      await page.mouse.click(x, y);
      await sleep(450);
    };
    const skip = await drive(page, 'locate Skip');
    await click(skip.x, skip.y);
    const state = await drive(page, 'state');
    for (const t of [...state.board].sort((a, b) => a.icon - b.icon).slice(0, 4)) {
      const at = await drive(page, `where ${t.row} ${t.col} ${t.floor}`);
      await click(at.x, at.y);
    }
    await sleep(1500);
    const before = position(await drive(page, 'state'));
    if (before.board.length !== 5 || before.bar.length !== 1) {
      return [`four clicks left ${before.board.length} tiles on the board and ${before.bar.length} in the bar (expected 5 and 1)`];
    }
    await kill(run.child);
    run = await start(profile);
    page = await openGame(run.browser, url);
    const after = position(await drive(page, 'state'));
    const failures = [];
    for (const key of Object.keys(before)) {
      if (JSON.stringify(after[key]) !== JSON.stringify(before[key])) {
        failures.push(`after the browser was killed mid-stage the ${key} is ${JSON.stringify(after[key])}, not ${JSON.stringify(before[key])}`);
      }
    }
    return failures;
  } finally {
    if (run) {
      await run.browser.close().catch(() => {});
      await kill(run.child);
    }
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

module.exports = { checkKilledBrowser };
