// Stored progress under a damaged store, in the page: before the game loads, IndexedDB holds
// max_stage 30 in the shape earlier pages stored it, beside a damaged journal or record of the
// settings or of the stage in progress; the page must play with 30 (defaults when the settings
// record itself cannot be read), report a damaged copy once on the console and keep it aside
// under its own file's names, and a save must lose neither.
'use strict';
const { PHONE, phonePage, drive } = require('./lib');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SETTINGS = '{\n  "max_stage": 30,\n  "tutorial_done": 1\n}\n';
const JOURNAL = 'pebbleford.settings.journal';
const STAGE_JOURNAL = 'pebbleford.stage.journal';
const TORN_STAGE = '{"format": 1, "stage": 1, "bar": [';

const CASES = [
  { name: 'an empty journal', journal: '{}', errors: 1, aside: JOURNAL + '.bad' },
  { name: 'a journal with a fraction', journal: '{"max_stage": 1.5}', errors: 1, aside: JOURNAL + '.bad' },
  { name: 'a journal with a duplicate key', journal: '{"max_stage": 30, "max_stage": 2}', errors: 1, aside: JOURNAL + '.bad' },
  { name: 'a record with null contents beside the settings', nullRecord: '/data/pebbleford.log', errors: 0 },
  // A settings record the page cannot read: defaults, said once, the record kept aside.
  { name: 'a settings record without its timestamp', record: 'no timestamp', stage: null, errors: 1 },
  { name: 'a settings record that is a bare number', record: 'number', stage: null, errors: 1 },
  // The stage in progress has journal and record names of its own, and its own reader.
  { name: 'a torn stage journal', stageJournal: TORN_STAGE, errors: 1, aside: STAGE_JOURNAL + '.bad' },
  { name: 'a settings text in the stage journal', stageJournal: SETTINGS, errors: 1, aside: STAGE_JOURNAL + '.bad' },
  { name: 'a stage record that is a bare number', stageRecord: 30, errors: 1 },
  { name: 'a stage record without its format', stageRecord: '{"stage": 1, "bar": []}', errors: 1 },
];

// Fills the origin's storage from a page without the game, as an earlier page would have left it.
async function prepare(page, c) {
  await page.evaluate(
    async ({ c, settings }) => {
      const db = await new Promise((resolve, reject) => {
        const req = indexedDB.open('/data', 21);
        req.onupgradeneeded = () => req.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', { unique: false });
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
      await new Promise((resolve, reject) => {
        const tx = db.transaction(['FILE_DATA'], 'readwrite');
        const store = tx.objectStore('FILE_DATA');
        const t = new Date(Date.now() - 60000);
        store.put({ timestamp: t, mode: 16877 }, '/data');
        // As IDBFS stored it: the bytes in an Int8Array (MEMFS slices them from the heap).
        const bytes = new TextEncoder().encode(settings);
        const record =
          c.record === 'number' ? 30
          : c.record === 'no timestamp' ? { mode: 33206, contents: new Int8Array(bytes.buffer) }
          : { timestamp: t, mode: 33206, contents: new Int8Array(bytes.buffer) };
        store.put(record, '/data/settings.json');
        if (c.nullRecord) store.put({ timestamp: t, mode: 33206, contents: null }, c.nullRecord);
        if (typeof c.stageRecord === 'string') {
          const stage = new TextEncoder().encode(c.stageRecord);
          store.put({ timestamp: t, mode: 33206, contents: new Int8Array(stage.buffer) }, '/data/stage.json');
        } else if (c.stageRecord !== undefined) {
          store.put(c.stageRecord, '/data/stage.json');
        }
        tx.oncomplete = resolve;
        tx.onerror = () => reject(tx.error);
      });
      db.close();
      if (c.journal !== undefined) localStorage.setItem('pebbleford.settings.journal', c.journal);
      if (c.stageJournal !== undefined) {
        localStorage.setItem('pebbleford.stage.journal', c.stageJournal);
        localStorage.setItem('pebbleford.stage.journal.saved', String(Date.now()));
      }
    },
    { c, settings: SETTINGS }
  );
}

async function records(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const req = indexedDB.open('/data', 21);
        req.onsuccess = () => {
          const out = {};
          const tx = req.result.transaction(['FILE_DATA'], 'readonly');
          tx.objectStore('FILE_DATA').openCursor().onsuccess = (e) => {
            const cur = e.target.result;
            if (!cur) return;
            const v = cur.value;
            out[cur.key] = v && ArrayBuffer.isView(v.contents) ? new TextDecoder().decode(v.contents) : JSON.stringify(v && v.contents) || 'no contents';
            cur.continue();
          };
          tx.oncomplete = () => {
            req.result.close();
            resolve(out);
          };
        };
        req.onerror = () => reject(req.error);
      })
  );
}

async function waitReady(page) {
  await page.waitForFunction(() => window.pebbleford && window.pebbleford.firstBoardMs, null, { timeout: 60000 });
}

// Resolves with the list of failures (empty when every case holds).
async function checkStoredProgress(browser, url) {
  const failures = [];
  for (const c of CASES) {
    const context = await browser.newContext(PHONE);
    try {
      const { page, errors } = await phonePage(context);
      await page.goto(url + 'manifest.webmanifest');
      await prepare(page, c);
      errors.length = 0; // the page without the game has no icon
      await page.goto(url);
      await waitReady(page);
      const got = await drive(page, 'get max_stage');
      const logged = errors.filter((e) => e.includes('settings') || e.includes('stage in progress'));
      const kept = c.journal !== undefined ? c.journal : c.stageJournal;
      const aside = c.aside ? await page.evaluate((k) => localStorage.getItem(k), c.aside) : null;
      const problems = [];
      const want = c.stage === undefined ? 30 : c.stage;
      if (got.value !== want) problems.push(`max_stage is ${JSON.stringify(got.value)}, not ${want}`);
      if (logged.length !== c.errors || errors.length !== c.errors) problems.push(`the console showed ${errors.length} errors, not ${c.errors}: ${errors.join(' | ')}`);
      if (c.aside && aside !== kept) problems.push(`${c.aside} holds ${JSON.stringify(aside)}, not the damaged journal`);
      // A save (the page hidden), then a new visit: the progress and what was kept aside stay.
      await drive(page, 'set max_stage 31');
      await page.evaluate(() => {
        Object.defineProperty(document, 'hidden', { value: true, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await sleep(700);
      await page.reload();
      await waitReady(page);
      const again = await drive(page, 'get max_stage');
      if (errors.length !== c.errors) problems.push(`the next visit reported again: ${errors.slice(c.errors).join(' | ')}`);
      if (again.value !== 31) problems.push(`after a save and a reload max_stage is ${JSON.stringify(again.value)}, not 31`);
      const stored = await records(page);
      if (!stored['/data/settings.json'] || !stored['/data/settings.json'].includes('"max_stage": 31')) {
        problems.push(`IndexedDB holds ${JSON.stringify(stored['/data/settings.json'])}, not the save`);
      }
      if (c.nullRecord && stored[c.nullRecord] !== 'null') problems.push(`the record ${c.nullRecord} beside the settings was changed or removed`);
      if (c.aside && (await page.evaluate((k) => localStorage.getItem(k), c.aside)) !== kept) problems.push(`${c.aside} was lost`);
      if (c.record && stored['/data/settings.json.bad'] === undefined) problems.push('the damaged settings record was not kept as /data/settings.json.bad');
      if (c.stageRecord !== undefined) {
        const want = typeof c.stageRecord === 'string' ? c.stageRecord : 'no contents';
        if (stored['/data/stage.json.bad'] !== want) problems.push(`/data/stage.json.bad holds ${JSON.stringify(stored['/data/stage.json.bad'])}, not the damaged stage record`);
      }
      // Each file's copies under its own names only.
      const local = await page.evaluate(() => Object.keys(localStorage));
      const strays = local.filter((k) => k.startsWith('pebbleford.') && k !== 'pebbleford.analytics' && !k.startsWith(JOURNAL) && !k.startsWith(STAGE_JOURNAL));
      if (strays.length) problems.push(`localStorage holds ${strays.join(', ')}`);
      if (c.stageJournal !== undefined && local.some((k) => k.startsWith(JOURNAL + '.bad'))) problems.push('the stage journal was kept aside under the settings journal\'s names');
      if (c.stageRecord !== undefined && stored['/data/settings.json.bad'] !== undefined) problems.push('the stage record was kept aside under the settings\' name');
      if (problems.length) failures.push(`${c.name}: ${problems.join('; ')}`);
    } catch (e) {
      failures.push(`${c.name}: ${e.message}`);
    } finally {
      await context.close();
    }
  }
  return failures;
}

module.exports = { checkStoredProgress, CASES };
