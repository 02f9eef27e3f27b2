// The page's service worker: it keeps the page's files, so the game starts without a network
// (an installed app on a phone in a tunnel). tools/pack_web.py writes it into the page with the
// build's version, a digest of the files it keeps: a new build is a new worker with a cache of
// its own, and the old cache goes when the new worker takes over, once no window runs the old
// build (taking over under a running page would mix the two builds' files).
'use strict';

const VERSION = '@VERSION@';
const CACHE = 'idolguard-' + VERSION;
const FILES = @FILES@;

self.addEventListener('install', (event) => {
  // Asked past the browser's HTTP cache: the new build's files, never an older copy of them.
  const requests = FILES.map((file) => new Request(file, {cache: 'no-cache'}));
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(requests)));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('idolguard-') && name !== CACHE)
                                        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// The page itself is its folder or index.html, whatever the query (?scene=gallery).
function isThePage(url) {
  const scope = new URL(self.registration.scope);
  return url.pathname === scope.pathname || url.pathname === scope.pathname + 'index.html';
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const key = request.mode === 'navigate' ? (isThePage(url) ? 'index.html' : null) : request;
  if (!key) return;
  event.respondWith(caches.open(CACHE)
      .then((cache) => cache.match(key, {ignoreSearch: true}))
      .then((kept) => kept || fetch(request)));
});
