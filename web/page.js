// The page around the game: the emscripten module's settings, the phone's gestures (no
// scroll, zoom, selection or long-press menu; back = the game's back), sound on the first
// touch, the offline worker, what a screen reader is told (the live region, the open popup's
// buttons as real buttons), and window.pebbleford for tests and tools.
'use strict';
(function () {
  var canvas = document.getElementById('canvas');
  var status = document.getElementById('status');
  var readyResolve;
  var ready = new Promise(function (resolve) { readyResolve = resolve; });
  var started = false;

  // The screen's safe area (a notch, rounded corners, a home indicator), read from CSS and
  // handed to the game, which keeps its controls clear of it.
  var insets = document.createElement('div');
  insets.style.cssText = 'position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;pointer-events:none;' +
    'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
  document.body.appendChild(insets);
  function sendSafeArea() {
    if (!started || !Module._pf_set_safe_area) return;
    var cs = getComputedStyle(insets);
    Module._pf_set_safe_area(parseFloat(cs.paddingLeft) || 0, parseFloat(cs.paddingTop) || 0,
      parseFloat(cs.paddingRight) || 0, parseFloat(cs.paddingBottom) || 0);
  }
  window.addEventListener('resize', sendSafeArea);
  window.addEventListener('orientationchange', sendSafeArea);

  // What the game says goes to the polite live region, a paragraph a line; the last few stay.
  var live = document.getElementById('announce');
  function announce(line) {
    var p = document.createElement('p');
    p.textContent = line;
    live.appendChild(p);
    while (live.childNodes.length > 5) live.removeChild(live.firstChild);
  }

  // The popup over the board, mirrored as real buttons where the canvas draws its own: a popup
  // that opens takes the page's focus to its first button (the canvas had it), Tab and the
  // arrows go round its buttons, Enter or Space press the game's button, Escape is back; when
  // it closes the canvas has the focus again.
  var mirror = document.getElementById('popup');
  var mirrored = null;
  function press(name) {
    if (started) Module.ccall('pf_press', 'number', ['string'], [name]);
  }
  function popup(desc) {
    var inside = mirror.contains(document.activeElement);
    if (!desc) {
      mirror.hidden = true;
      mirror.textContent = '';
      mirrored = null;
      if (inside) canvas.focus({ preventScroll: true });
      return;
    }
    var key = JSON.stringify([desc.title, desc.buttons.map(function (b) { return [b.name, b.label]; })]);
    if (key !== mirrored) {
      mirrored = key;
      mirror.textContent = '';
      mirror.setAttribute('aria-label', desc.title);
      desc.buttons.forEach(function (b) {
        var el = document.createElement('button');
        el.type = 'button';
        el.textContent = b.label;
        el.dataset.name = b.name;
        el.addEventListener('click', function () { press(b.name); });
        mirror.appendChild(el);
      });
      mirror.hidden = false;
      var active = document.activeElement;
      // As in the game: the first button of full size, not a corner gear or cross.
      var widest = Math.max.apply(null, desc.buttons.map(function (b) { return b.w; }).concat([0]));
      var first = desc.buttons.findIndex(function (b) { return b.w >= widest / 2; });
      var target = first >= 0 ? mirror.childNodes[first] : mirror.firstChild;
      if (target && (!active || active === document.body || active === canvas || inside)) {
        target.focus({ preventScroll: true });
      }
    }
    desc.buttons.forEach(function (b, i) {
      var el = mirror.childNodes[i];
      el.style.left = b.x + 'px';
      el.style.top = b.y + 'px';
      el.style.width = b.w + 'px';
      el.style.height = b.h + 'px';
    });
  }
  mirror.addEventListener('keydown', function (e) {
    var buttons = Array.prototype.slice.call(mirror.childNodes);
    var i = buttons.indexOf(document.activeElement);
    var step = { ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1 }[e.key];
    if (e.key === 'Tab') step = e.shiftKey ? -1 : 1;
    if (step && buttons.length) {
      e.preventDefault();
      buttons[(i + step + buttons.length) % buttons.length].focus();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      if (Module._pf_back) Module._pf_back();
    }
  });

  // The loading screen's bar: bytes of the data package and of the wasm received, of both
  // sizes (the wasm's is its Content-Length where the server sends one uncompressed; otherwise
  // it counts as arrived once instantiated).
  var fill = status.querySelector('.fill');
  var bytes = { data: 0, dataTotal: 0, wasm: 0, wasmTotal: 0, wasmDone: false };
  var words = { ko: '\ubd88\ub7ec\uc624\ub294 \uc911...', ja: '\u8aad\u307f\u8fbc\u307f\u4e2d...' };
  var lang = (navigator.language || '').slice(0, 2);
  if (words[lang]) status.querySelector('.words').textContent = words[lang];
  function showProgress() {
    var total = bytes.dataTotal + bytes.wasmTotal;
    var got = bytes.data + (bytes.wasmTotal ? Math.min(bytes.wasm, bytes.wasmTotal) : 0);
    var share = total > 0 ? got / total : 0;
    if (!bytes.wasmTotal && !bytes.wasmDone) share *= 0.9;
    var percent = Math.max(0, Math.min(100, Math.round(share * 100)));
    if (fill) fill.style.width = percent + '%';
    status.setAttribute('aria-valuenow', String(percent));
    window.pebbleford.loadedPercent = percent;
  }

  window.Module = {
    canvas: canvas,
    // emscripten reports the data package's download as "... (received/total)".
    setStatus: function (text) {
      var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) {
        bytes.data = +m[1];
        bytes.dataTotal = +m[2];
        showProgress();
      }
    },
    // The wasm fetched here so that its bytes count; the module is then made as emscripten would.
    instantiateWasm: function (imports, receive) {
      fetch('pebbleford.wasm', { credentials: 'same-origin' }).then(function (response) {
        if (!response.ok) throw new Error('pebbleford.wasm: HTTP ' + response.status);
        var length = +response.headers.get('Content-Length') || 0;
        if (!response.headers.get('Content-Encoding')) bytes.wasmTotal = length;
        if (!response.body || !response.body.getReader) return response.arrayBuffer();
        var reader = response.body.getReader(), parts = [], size = 0;
        function pump() {
          return reader.read().then(function (r) {
            if (r.done) return;
            parts.push(r.value);
            size += r.value.length;
            bytes.wasm = size;
            showProgress();
            return pump();
          });
        }
        return pump().then(function () {
          var all = new Uint8Array(size), at = 0;
          parts.forEach(function (p) { all.set(p, at); at += p.length; });
          return all.buffer;
        });
      }).then(function (buffer) {
        return WebAssembly.instantiate(buffer, imports);
      }).then(function (result) {
        bytes.wasmDone = true;
        if (!bytes.wasmTotal) { bytes.wasmTotal = bytes.wasm; }
        showProgress();
        receive(result.instance, result.module);
      }).catch(function (e) {
        status.textContent = 'Pebbleford cannot start: ' + e;
      });
      return {};
    },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
    pebbleford: {
      onReady: function () {
        // Kept until the stage is laid out, then gone with the first frame of the board.
        bytes.wasmDone = true;
        showProgress();
        status.remove();
        started = true;
        sendSafeArea();
        var t = performance.now();
        window.pebbleford.firstBoardMs = t;
        readyResolve(t);
      },
      onError: function (text) { status.textContent = 'Pebbleford cannot start: ' + text; },
      announce: announce,
      popup: popup,
      label: function (text) { canvas.setAttribute('aria-label', text); },
    },
  };

  window.pebbleford = {
    // The driver protocol: one command, one JSON line (where/locate in CSS pixels). Until the
    // first board shows (pebbleford.ready) every command answers {"error":"starting"}.
    drive: function (command) {
      if (!started) return '{"error":"starting"}';
      return Module.ccall('pf_drive', 'string', ['string'], [String(command)]);
    },
    framesDrawn: function () { return Module._pf_frames_drawn ? Module._pf_frames_drawn() : 0; },
    stepMs: function () { return Module._pf_step_ms ? Module._pf_step_ms() : 0; },
    ready: ready,
    firstBoardMs: null,
    // The loading screen's bar, 0 to 100, as last shown.
    loadedPercent: 0,
  };

  // The browser's back acts as the game's back; the page keeps one entry to come back to.
  history.replaceState({ pebbleford: 'base' }, '');
  history.pushState({ pebbleford: 'game' }, '');
  window.addEventListener('popstate', function () {
    if (Module._pf_back) Module._pf_back();
    history.pushState({ pebbleford: 'game' }, '');
  });

  // A hidden tab runs no frames and plays no sound; shown again, both go on.
  var soundWasOn = false;
  document.addEventListener('visibilitychange', function () {
    if (Module._pf_visibility) Module._pf_visibility(document.hidden ? 1 : 0);
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (!ctx) return;
    if (document.hidden) {
      soundWasOn = ctx.state === 'running';
      if (soundWasOn) ctx.suspend();
    } else if (soundWasOn) {
      ctx.resume();
    }
  });

  // A tab closed or left may not be hidden first: a failed put of the stored files is tried
  // again while the page still runs (their journals hold every save meanwhile).
  window.addEventListener('pagehide', function () {
    if (Module._pf_page_leaving) Module._pf_page_leaving();
  });

  // A phone page that is the game: nothing scrolls, zooms, selects or opens a menu.
  var stop = function (e) { e.preventDefault(); };
  document.addEventListener('contextmenu', stop);
  document.addEventListener('selectstart', stop);
  document.addEventListener('dblclick', stop);
  document.addEventListener('gesturestart', stop);
  document.addEventListener('touchmove', stop, { passive: false });
  document.addEventListener('wheel', function (e) { if (e.ctrlKey) e.preventDefault(); }, { passive: false });

  // Browsers start sound only after a gesture: resume SDL's audio on the first one.
  var unlockEvents = ['touchend', 'pointerup', 'mouseup', 'keydown'];
  function unlock() {
    var sdl = Module.SDL2;
    var ctx = sdl && sdl.audioContext;
    if (!ctx) return;
    if (ctx.state === 'suspended') ctx.resume();
    unlockEvents.forEach(function (name) { document.removeEventListener(name, unlock, true); });
  }
  unlockEvents.forEach(function (name) { document.addEventListener(name, unlock, true); });

  // Registered once the first board is up: the worker's copy of every file then does not
  // compete with the first download.
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    ready.then(function () {
      navigator.serviceWorker.register('sw.js').catch(function (e) {
        console.warn('pebbleford: no offline copy: ' + e);
      });
    });
  }
})();
