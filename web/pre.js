// The page side of the game (linked in as --pre-js): the persistent file system and the state
// the page shows and its tests read.
Module.qlState = {
  started: false, stopped: false, failed: null,
  syncs: 0, syncError: null,
  frames: 0, scene: '',
  firstFrameAt: {},  // scene name: performance.now() of the first frame drawn in it
  frameMs: [],       // the time the last frames took in the game's code, newest last
};

Module.qlFrame = function (scene, ms) {
  var s = Module.qlState;
  s.frames++;
  if (s.scene !== scene) {
    s.scene = scene;
    s.frameMs = [];
    if (!(scene in s.firstFrameAt)) s.firstFrameAt[scene] = performance.now();
    if (s.frames === 1) {
      var note = document.getElementById('note');
      if (note) note.hidden = true;
    }
  }
  s.frameMs.push(ms);
  if (s.frameMs.length > 600) s.frameMs.shift();
};

// /data lives in IndexedDB: read it in, then start the game.
Module.qlMountData = function (dir) {
  FS.mkdir(dir);
  FS.mount(IDBFS, {}, dir);
  FS.syncfs(true, function (err) {
    if (err) console.error('quadline: the saved data could not be read (' + err + '); starting afresh');
    Module.qlState.started = true;
    Module._ql_web_start();
    // Hidden: paused and saved at once (SDL would only hear of it at the next frame, which a
    // hidden page never runs). pagehide covers closing and reloading.
    var visibility = function () { Module._ql_web_visible(document.visibilityState === 'hidden' ? 0 : 1); };
    document.addEventListener('visibilitychange', visibility);
    window.addEventListener('pagehide', function () { Module._ql_web_visible(0); });
  });
};

// The game's never-sleep wish, as a screen wake lock where the browser has one. The browser
// drops the lock when the page is hidden, so it is asked for again on return.
(function () {
  var wanted = false, lock = null;
  function request() {
    if (!wanted || lock || !navigator.wakeLock || document.visibilityState !== 'visible') return;
    navigator.wakeLock.request('screen').then(function (l) {
      lock = l;
      l.addEventListener('release', function () { lock = null; });
      if (!wanted) l.release();
    }).catch(function () {});
  }
  Module.qlWakeLock = function (on) {
    wanted = !!on;
    if (wanted) request(); else if (lock) lock.release();
  };
  document.addEventListener('visibilitychange', request);
})();

// Writes /data back to IndexedDB. One write at a time; a request that comes during a write
// runs once it has finished, so the last state always reaches storage.
(function () {
  var running = false, again = false;
  function run() {
    running = true;
    again = false;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) {
        Module.qlState.syncError = String(err);
        console.error('quadline: saving to the browser storage failed (' + err + ')');
      } else {
        Module.qlState.syncs++;
      }
      if (again) run();
    });
  }
  Module.qlSyncData = function () {
    if (running) again = true; else run();
  };
  Module.qlSyncPending = function () { return running || again; };
})();

Module.qlStopped = function () {
  Module.qlState.stopped = true;
  var note = document.getElementById('note');
  if (note) { note.textContent = 'Progress saved. Reload the page to play again.'; note.hidden = false; }
};

Module.qlFailed = function (status) {
  Module.qlState.failed = status;
  var note = document.getElementById('note');
  if (note) { note.textContent = 'The game could not start (status ' + status + '); see the console.'; note.hidden = false; }
};

// Read-only questions for tests and the console: quadline.query('object', '#PlayButton').
Module.qlQuery = function (what, ref) {
  var text = Module.ccall('ql_web_query', 'string', ['string', 'string'], [what, ref || '']);
  return JSON.parse(text);
};
