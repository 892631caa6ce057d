// Keeps the page and its engine for visits without a network. Installed,
// it stores the page's files (PRECACHE, listed by build.mjs), and the page
// adds the files of the engine it runs to the same store; then every file
// the page fetches from its own site comes from the network when the site
// answers, and from the store (kept up to date) when it does not. The book
// is stored once the engine has fetched it.
const Store = 'quill-files';
const Precache = [/* PRECACHE */];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(Store)
      .then((store) => store.addAll(Precache))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok && response.status === 200) {
          const copy = response.clone();
          event.waitUntil(caches.open(Store).then((store) => store.put(request, copy)));
        }
        return response;
      })
      .catch(() =>
        caches.match(request, { ignoreSearch: true }).then((stored) => stored ?? Response.error()),
      ),
  );
});
