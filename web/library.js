// The page side of the game's C++ (linked with --js-library): storage, journal, page hooks.
mergeInto(LibraryManager.library, {
  $pfString: function (text) {
    if (text === null || text === undefined) return 0;
    var size = lengthBytesUTF8(text) + 1;
    var ptr = _malloc(size);
    stringToUTF8(text, ptr, size);
    return ptr;
  },

  // The stored files (settings, the stage in progress): IndexedDB records and the localStorage
  // journals, read and written as the C++ stores (WebStore) ask; every decision is made there.
  // The database has the name, version and object store emscripten's IDBFS gave it, so what
  // earlier pages stored is found.
  // Reads every record, describes each to _pf_store_record, then calls _pf_store_loaded.
  // SDL's audio calls autoResumeAudioContext and dynCall from its inline JavaScript, which
  // pulls in no library function by itself: they come along with this one.
  $pfStore: { db: null, name: 'FILE_DATA' },
  pf_js_store_load__deps: ['$pfStore', '$pfString', '$autoResumeAudioContext', '$dynCall'],
  pf_js_store_load: function (dbName, maxBytes) {
    var kind = function (x) {
      if (x === undefined) return 'absent';
      if (x === null) return 'null';
      if (x instanceof Date) return 'date';
      // IDBFS stored a file's bytes as the Int8Array or Uint8Array MEMFS held them in.
      if (x instanceof Uint8Array || x instanceof Int8Array || x instanceof Uint8ClampedArray) return 'bytes';
      if (Array.isArray(x)) return 'array';
      if (x instanceof ArrayBuffer || ArrayBuffer.isView(x)) return 'binary';
      return typeof x;
    };
    var done = false;
    var finish = function (ok, why) {
      if (done) return;
      done = true;
      var p = pfString(why);
      Module['_pf_store_loaded'](ok, p);
      if (p) _free(p);
    };
    var failed = function (what, e) {
      finish(0, what + ': ' + (e && (e.name || e.message) ? (e.name || '') + (e.message ? ' ' + e.message : '') : e));
    };
    var req;
    try {
      req = indexedDB.open(UTF8ToString(dbName), 21);
    } catch (e) {
      return failed('IndexedDB cannot be opened', e);
    }
    req.onupgradeneeded = function (e) {
      var db = e.target.result;
      var store = db.objectStoreNames.contains(pfStore.name)
        ? e.target.transaction.objectStore(pfStore.name) : db.createObjectStore(pfStore.name);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
    };
    req.onerror = function (e) { e.preventDefault(); failed('IndexedDB cannot be opened', req.error); };
    req.onblocked = function () { failed('IndexedDB cannot be opened', 'blocked by another tab'); };
    req.onsuccess = function () {
      var db = req.result;
      // A later page that upgrades the database is not held up; this one's writes then fail
      // and its journal keeps the saves.
      db.onversionchange = function () { db.close(); pfStore.db = null; };
      var found = [];
      try {
        var tx = db.transaction([pfStore.name], 'readonly');
        tx.objectStore(pfStore.name).openCursor().onsuccess = function (e) {
          var cursor = e.target.result;
          if (!cursor) return;
          var v = cursor.value, d = { value: kind(v) };
          if (d.value === 'object') {
            d.timestamp = kind(v.timestamp);
            if (d.timestamp === 'date') d.time = v.timestamp.getTime();
            d.mode = kind(v.mode);
            if (d.mode === 'number') d.mode_value = v.mode;
            d.contents = kind(v.contents);
            if (d.contents === 'bytes') d.size = v.contents.length;
          }
          found.push({ key: cursor.key, d: d, bytes: d.size <= maxBytes ? v.contents : null });
          cursor.continue();
        };
        tx.onabort = function () { failed('IndexedDB cannot be read', tx.error); };
        tx.oncomplete = function () {
          pfStore.db = db;
          found.forEach(function (r) {
            if (typeof r.key !== 'string') return; // not a file's record
            var key = pfString(r.key), desc = pfString(JSON.stringify(r.d));
            var size = r.bytes ? r.bytes.length : 0, bytes = _malloc(size + 1);
            if (size) HEAPU8.set(new Uint8Array(r.bytes.buffer, r.bytes.byteOffset, size), bytes);
            Module['_pf_store_record'](key, desc, bytes, size);
            _free(key); _free(desc); _free(bytes);
          });
          finish(1, null);
        };
      } catch (e) {
        failed('IndexedDB cannot be read', e);
      }
    };
  },

  // One transaction on the store; _pf_flushed(id, ok) once it has ended, never in this call.
  $pfStoreWrite__deps: ['$pfStore'],
  $pfStoreWrite: function (id, work) {
    var answered = false;
    var answer = function (ok) {
      if (answered) return;
      answered = true;
      if (!ok) console.warn('pebbleford: IndexedDB write failed');
      Module['_pf_flushed'](id, ok);
    };
    try {
      if (!pfStore.db) throw new Error('no database');
      var tx = pfStore.db.transaction([pfStore.name], 'readwrite');
      tx.oncomplete = function () { answer(1); };
      tx.onabort = tx.onerror = function () { answer(0); };
      work(tx.objectStore(pfStore.name), function () { tx.abort(); });
    } catch (e) {
      setTimeout(function () { answer(0); }, 0);
    }
  },

  // A file's record, in the shape IDBFS wrote (a regular file's mode, rw for all).
  pf_js_store_put__deps: ['$pfStoreWrite'],
  pf_js_store_put: function (key, bytes, size, savedMs, id) {
    var k = UTF8ToString(key), contents = HEAPU8.slice(bytes, bytes + size);
    pfStoreWrite(id, function (store) {
      store.put({ timestamp: new Date(savedMs), mode: 33206, contents: contents }, k);
    });
  },

  // A record moved as it is, whatever it holds; fails when it is gone.
  pf_js_store_move__deps: ['$pfStoreWrite'],
  pf_js_store_move: function (from, to, id) {
    var f = UTF8ToString(from), t = UTF8ToString(to);
    pfStoreWrite(id, function (store, abort) {
      store.get(f).onsuccess = function (e) {
        if (e.target.result === undefined) return abort();
        store.put(e.target.result, t);
        store.delete(f);
      };
    });
  },

  pf_js_local_get__deps: ['$pfString'],
  pf_js_local_get: function (key) {
    try {
      return pfString(localStorage.getItem(UTF8ToString(key)));
    } catch (e) {
      return 0;
    }
  },

  pf_js_local_set: function (key, text) {
    try {
      localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
      return 1;
    } catch (e) {
      return 0;
    }
  },

  pf_js_local_remove: function (key) {
    try {
      localStorage.removeItem(UTF8ToString(key));
    } catch (e) {}
  },

  pf_js_query__deps: ['$pfString'],
  pf_js_query: function (name) {
    return pfString(new URLSearchParams(location.search).get(UTF8ToString(name)));
  },

  // The browser's languages in the order the player prefers them ("fr-CA,fr,en"), for the
  // texts' language.
  pf_js_languages__deps: ['$pfString'],
  pf_js_languages: function () {
    var list = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ''];
    return pfString(list.join(','));
  },

  // A file left out of the first download (the music): fetched once the first board is up,
  // then written where the game reads it; the game is told either way.
  pf_js_fetch_later__deps: ['$FS'],
  pf_js_fetch_later: function (url, path) {
    var u = UTF8ToString(url), p = UTF8ToString(path);
    var ready = (window.pebbleford && window.pebbleford.ready) || Promise.resolve();
    ready.then(function () {
      return fetch(u);
    }).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status + ' for ' + u);
      return response.arrayBuffer();
    }).then(function (bytes) {
      FS.writeFile(p, new Uint8Array(bytes));
      Module['ccall']('pf_audio_arrived', null, ['string'], [p]);
    }).catch(function (e) {
      Module['ccall']('pf_audio_unavailable', null, ['string', 'string'],
        [p, 'the page could not fetch it (' + (e && e.message || e) + ')']);
    });
  },

  // The screen reader's side (web/page.js): a line for the live region, the popup's buttons to
  // mirror (JSON, or "null" when the board has the keys again), the canvas's name.
  pf_js_announce: function (line) {
    if (Module['pebbleford'] && Module['pebbleford'].announce) Module['pebbleford'].announce(UTF8ToString(line));
  },

  pf_js_popup: function (json) {
    if (Module['pebbleford'] && Module['pebbleford'].popup) Module['pebbleford'].popup(JSON.parse(UTF8ToString(json)));
  },

  pf_js_page_label: function (text) {
    if (Module['pebbleford'] && Module['pebbleford'].label) Module['pebbleford'].label(UTF8ToString(text));
  },

  pf_js_page_ready: function () {
    if (Module['pebbleford'] && Module['pebbleford'].onReady) Module['pebbleford'].onReady();
  },

  pf_js_show_error: function (text) {
    if (Module['pebbleford'] && Module['pebbleford'].onError) Module['pebbleford'].onError(UTF8ToString(text));
  },

  // Whether the system asks pages for less motion (prefers-reduced-motion: reduce).
  pf_js_reduced_motion: function () {
    try {
      return window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches ? 1 : 0;
    } catch (e) {
      return 0;
    }
  },

  // The viewport in CSS pixels (0 width, 1 height) and the device pixel ratio (2).
  pf_js_device: function (which) {
    return which === 0 ? window.innerWidth : which === 1 ? window.innerHeight : (window.devicePixelRatio || 1);
  },

  // The canvas keeps what was drawn between frames, so that a frame draws only what changed
  // (asked of WebGL before the renderer makes its context).
  pf_js_keep_drawing_buffer__deps: ['$EGL'],
  pf_js_keep_drawing_buffer: function () {
    EGL.contextAttributes.preserveDrawingBuffer = true;
  },

  // CSS size of the canvas (what a touch's coordinates are measured in).
  pf_js_canvas_css: function (which) {
    var r = Module['canvas'].getBoundingClientRect();
    return which ? r.height : r.width;
  },

  // Services: analytics to the console and a capped list in localStorage.
  pf_js_analytics: function (line) {
    var text = UTF8ToString(line);
    console.log('analytics ' + text);
    try {
      var key = 'pebbleford.analytics';
      var list = JSON.parse(localStorage.getItem(key) || '[]');
      if (!Array.isArray(list)) list = [];
      list.push(JSON.parse(text));
      if (list.length > 200) list = list.slice(list.length - 200);
      localStorage.setItem(key, JSON.stringify(list));
    } catch (e) {}
  },

  // Share: the Web Share API where the browser has it, else the clipboard. Returns 1 for the
  // share sheet, 2 for the clipboard, 0 when neither exists; the game says so in the player's
  // language.
  pf_js_share: function (subject, text) {
    var s = UTF8ToString(subject), t = UTF8ToString(text);
    if (navigator.share) {
      navigator.share({ title: s, text: t }).catch(function (e) {
        if (e && e.name !== 'AbortError') console.warn('pebbleford: share failed: ' + e);
      });
      return 1;
    }
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(t).catch(function (e) {
        console.warn('pebbleford: the invitation could not be copied: ' + e);
      });
      return 2;
    }
    return 0;
  },

  // A short buzz where the browser can vibrate (phones); ignored elsewhere.
  pf_js_vibrate: function (ms) {
    try {
      if (navigator.vibrate) navigator.vibrate(ms);
    } catch (e) {}
  },

  // Only links that passed the game's check get here; they open in a new tab.
  pf_js_open_link: function (url) {
    var w = window.open(UTF8ToString(url), '_blank', 'noopener,noreferrer');
    return 1;
  },
});
