// The browser's save directory on IDBFS (emscripten's IndexedDB file system). One copy runs at
// a time per directory: the store already writes one save at a time, and IDBFS must not have two
// of its syncs walking the same directory at once.
mergeInto(LibraryManager.library, {
  $IdolguardSaveDir: {
    mounted: {},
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
      FS.mount(IDBFS, {}, dir);
      IdolguardSaveDir.mounted[dir] = true;
      FS.syncfs(true, done);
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
});
