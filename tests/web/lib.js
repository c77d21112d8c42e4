// Shared by the browser test and the measuring script: the page server, Chromium with a
// phone's emulation, and the page's driver.
'use strict';
const { spawn } = require('child_process');
const net = require('net');
const path = require('path');

const ROOT = path.resolve(__dirname, '..', '..');
const PHONE = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  userAgent:
    'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Mobile Safari/537.36',
};

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
    s.on('error', reject);
  });
}

// Serves FOLDER on a free port; resolves with { url, stop } once it answers.
async function serve(folder) {
  const port = await freePort();
  const child = spawn('python3', [path.join(ROOT, 'tools/web/serve.py'), folder, String(port)], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, PEBBLEFORD_WEB_QUIET: '1' },
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  // Never left behind, whatever ends this process.
  process.on('exit', () => child.kill('SIGTERM'));
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; i++) {
    try {
      const r = await fetch(url);
      if (r.ok) break;
    } catch (e) {
      if (child.exitCode !== null) throw new Error('the page server stopped: ' + stderr);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  return { url, stop: () => child.kill('SIGTERM') };
}

// Chromium, or null with the reason when it cannot start here.
async function launch() {
  let chromium;
  try {
    ({ chromium } = require('playwright-core'));
  } catch (e) {
    return { browser: null, why: 'playwright-core is not installed (' + e.message + ')' };
  }
  const executablePath = process.env.PEBBLEFORD_CHROMIUM || '/usr/bin/chromium';
  try {
    // No GPU here: WebGL on SwiftShader through ANGLE (the default path is slower at 3x).
    const args = ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
    const browser = await chromium.launch({ executablePath, args, timeout: 60000 });
    return { browser, why: '' };
  } catch (e) {
    return { browser: null, why: 'Chromium did not start: ' + e.message.split('\n')[0] };
  }
}

// A page of the phone, with every console error and page error collected.
async function phonePage(context) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push('console: ' + m.text());
  });
  page.on('pageerror', (e) => errors.push('page: ' + e.message));
  return { page, errors };
}

async function drive(page, command) {
  const text = await page.evaluate((c) => window.pebbleford.drive(c), command);
  const answer = JSON.parse(text);
  if (answer.error) throw new Error(`drive("${command}"): ${answer.error}`);
  return answer;
}

// Navigates and waits for the first drawn board; resolves with the page's time of it (ms).
async function openGame(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.pebbleford && window.pebbleford.firstBoardMs, null, {
    timeout: 60000,
  });
  // The loading screen stayed until the board and showed the bytes of the data and the wasm.
  const loading = await page.evaluate(() => ({
    percent: window.pebbleford.loadedPercent,
    left: !!document.getElementById('status'),
  }));
  if (loading.percent !== 100 || loading.left) {
    throw new Error(`the loading screen showed ${loading.percent}% at the first board` +
      (loading.left ? ' and stayed over it' : ''));
  }
  return page.evaluate(() => window.pebbleford.firstBoardMs);
}

// A design-screen point (720x1280, y down) in CSS pixels of the 390x844 page.
function designToCss(x, y, viewport = PHONE.viewport) {
  const scale = Math.min(viewport.width / 720, viewport.height / 1280);
  const offX = (viewport.width - 720 * scale) / 2;
  const offY = (viewport.height - 1280 * scale) / 2;
  return { x: offX + x * scale, y: offY + y * scale };
}

module.exports = { ROOT, PHONE, serve, launch, phonePage, drive, openGame, designToCss };
