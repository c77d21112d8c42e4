// The page side of the game's C++ (linked with --js-library): storage, journal, page hooks.
mergeInto(LibraryManager.library, {
  $pfString: function (text) {
    if (text === null || text === undefined) return 0;
    var size = lengthBytesUTF8(text) + 1;
    var ptr = _malloc(size);
    stringToUTF8(text, ptr, size);
    return ptr;
  },

  // Mounts IndexedDB at the data folder and fills it; answers through pf_storage_ready.
  // SDL's audio calls autoResumeAudioContext and dynCall from its inline JavaScript, which
  // pulls in no library function by itself: they come along with this one.
  pf_js_mount_storage__deps: ['$IDBFS', '$autoResumeAudioContext', '$dynCall'],
  pf_js_mount_storage: function (dir) {
    var path = UTF8ToString(dir);
    try {
      FS.mkdir(path);
      FS.mount(IDBFS, {}, path);
    } catch (e) {
      console.warn('pebbleford: no IndexedDB file system: ' + e);
      Module['_pf_storage_ready'](0);
      return;
    }
    FS.syncfs(true, function (err) {
      if (err) console.warn('pebbleford: stored progress could not be read: ' + err);
      Module['_pf_storage_ready'](err ? 0 : 1);
    });
  },

  pf_js_flush: function (id) {
    FS.syncfs(false, function (err) {
      if (err) console.warn('pebbleford: IndexedDB flush failed: ' + err);
      Module['_pf_flushed'](id, err ? 0 : 1);
    });
  },

  pf_js_journal_write: function (text) {
    try {
      localStorage.setItem('pebbleford.settings.journal', UTF8ToString(text));
      return 1;
    } catch (e) {
      return 0;
    }
  },

  pf_js_journal_read__deps: ['$pfString'],
  pf_js_journal_read: function () {
    try {
      return pfString(localStorage.getItem('pebbleford.settings.journal'));
    } catch (e) {
      return 0;
    }
  },

  pf_js_journal_clear: function () {
    try {
      localStorage.removeItem('pebbleford.settings.journal');
    } catch (e) {}
  },

  pf_js_query__deps: ['$pfString'],
  pf_js_query: function (name) {
    return pfString(new URLSearchParams(location.search).get(UTF8ToString(name)));
  },

  pf_js_page_ready: function () {
    if (Module['pebbleford'] && Module['pebbleford'].onReady) Module['pebbleford'].onReady();
  },

  pf_js_show_error: function (text) {
    if (Module['pebbleford'] && Module['pebbleford'].onError) Module['pebbleford'].onError(UTF8ToString(text));
  },

  // The viewport in CSS pixels (0 width, 1 height) and the device pixel ratio (2).
  pf_js_device: function (which) {
    return which === 0 ? window.innerWidth : which === 1 ? window.innerHeight : (window.devicePixelRatio || 1);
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

  // Share: the Web Share API where the browser has it, else the clipboard and a message.
  // Returns 1 for the share sheet, 2 for the clipboard, 0 when neither exists.
  pf_js_share: function (subject, text) {
    var s = UTF8ToString(subject), t = UTF8ToString(text);
    var say = function (msg) {
      if (Module['pebbleford'] && Module['pebbleford'].toast) Module['pebbleford'].toast(msg);
    };
    if (navigator.share) {
      navigator.share({ title: s, text: t }).catch(function (e) {
        if (e && e.name !== 'AbortError') console.warn('pebbleford: share failed: ' + e);
      });
      return 1;
    }
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(t).then(
        function () { say('Invitation copied to the clipboard'); },
        function () { say('The invitation could not be copied'); });
      return 2;
    }
    say('Sharing is not available in this browser');
    return 0;
  },

  // Only links that passed the game's check get here; they open in a new tab.
  pf_js_open_link: function (url) {
    var w = window.open(UTF8ToString(url), '_blank', 'noopener,noreferrer');
    return 1;
  },
});
