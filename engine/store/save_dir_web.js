// The browser's save directory on IDBFS (emscripten's IndexedDB file system). One copy runs at
// a time per directory: the store already writes one save at a time, and IDBFS must not have two
// of its syncs walking the same directory at once.
mergeInto(LibraryManager.library, {
  $IdolguardSaveDir: {
    mounted: {},
    // Each directory's lock, as the page holds it: 'held', 'busy' (another tab of the game has
    // it) or 'unavailable' (no Web Locks here). Asked for once, while the directory attaches.
    locks: {},
    // The lock is asked for by name across every tab of this origin, and held until the page
    // goes. Waiting a little, not giving up at once: a reloaded page starts while the old one's
    // lock is still being let go.
    lock: function(dir, then) {
      if (!navigator.locks || !navigator.locks.request || typeof AbortController === 'undefined') {
        IdolguardSaveDir.locks[dir] = 'unavailable';
        return then();
      }
      var waiting = new AbortController();
      var timer = setTimeout(function() { waiting.abort(); }, 2000);
      navigator.locks.request('idolguard-save:' + dir, {signal: waiting.signal}, function() {
        clearTimeout(timer);
        IdolguardSaveDir.locks[dir] = 'held';
        then();
        return new Promise(function() {});
      }).catch(function(e) {
        clearTimeout(timer);
        IdolguardSaveDir.locks[dir] = e && e.name === 'AbortError' ? 'busy' : 'unavailable';
        then();
      });
    },
    // The directory's last copy, so the next waits for it.
    queue: {},
    run: function(dir, work, pending) {
      var previous = IdolguardSaveDir.queue[dir] || Promise.resolve();
      var next = previous.then(function() {
        return new Promise(function(resolve) {
          try {
            work(function(failure) {
              if (failure) err('save: the browser storage of ' + dir + ' failed: ' + failure);
              resolve(!failure);
            });
          } catch (e) {
            err('save: the browser storage of ' + dir + ' failed: ' + e);
            resolve(false);
          }
        });
      });
      IdolguardSaveDir.queue[dir] = next;
      next.then(function(ok) { _idolguard_savedir_done(pending, ok ? 1 : 0); });
    },
  },

  idolguard_savedir_attach__deps: ['$IdolguardSaveDir', '$FS', '$IDBFS'],
  idolguard_savedir_attach: function(dirPtr, pending) {
    var dir = UTF8ToString(dirPtr);
    IdolguardSaveDir.run(dir, function(done) {
      if (IdolguardSaveDir.mounted[dir]) return done(null);
      IdolguardSaveDir.lock(dir, function() {
        FS.mount(IDBFS, {}, dir);
        IdolguardSaveDir.mounted[dir] = true;
        FS.syncfs(true, done);
      });
    }, pending);
  },

  idolguard_savedir_persist__deps: ['$IdolguardSaveDir', '$FS'],
  idolguard_savedir_persist: function(dirPtr, pending) {
    var dir = UTF8ToString(dirPtr);
    IdolguardSaveDir.run(dir, function(done) {
      if (!IdolguardSaveDir.mounted[dir]) return done('it is not mounted');
      FS.syncfs(false, done);
    }, pending);
  },

  // 0 held, 1 busy, 2 unavailable (DirLock::State's order), for a directory attached before.
  idolguard_savedir_lock_state__deps: ['$IdolguardSaveDir'],
  idolguard_savedir_lock_state: function(dirPtr) {
    var state = IdolguardSaveDir.locks[UTF8ToString(dirPtr)];
    return state === 'held' ? 0 : state === 'busy' ? 1 : 2;
  },
});
