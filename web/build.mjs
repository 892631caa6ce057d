// Builds the page into dist/: the bundled script, the page, the styles and
// the engine (from the WebAssembly build folder, ../build-web by default or
// the folder given as the first argument).
import { build } from 'esbuild';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, 'dist');
const engineDir = resolve(process.argv[2] ?? join(here, '..', 'build-web'));
mkdirSync(join(out, 'engine'), { recursive: true });

await build({
  entryPoints: [join(here, 'src', 'main.js')],
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'es2020',
  outfile: join(out, 'app.js'),
  logLevel: 'warning',
});
copyFileSync(join(here, 'index.html'), join(out, 'index.html'));
copyFileSync(join(here, 'style.css'), join(out, 'style.css'));
for (const css of ['chessground.base.css', 'chessground.brown.css', 'chessground.cburnett.css'])
  copyFileSync(join(here, 'node_modules', 'chessground', 'assets', css), join(out, css));
let missing = [];
// The threaded engine (cross-origin isolated pages), the single-threaded
// one, and the book both read when they first need it.
const engineFiles = ['quill4.js', 'quill4.wasm', 'quill4.worker.js', 'quill4-st.js', 'quill4-st.wasm', 'quill2015.cb', 'quill2015.cb.head'];
for (const file of engineFiles) {
  const from = join(engineDir, file);
  if (existsSync(from)) copyFileSync(from, join(out, 'engine', file));
  else missing.push(file);
}
// The service worker stores the page for visits without a network; the
// page adds the files of the engine it runs (src/main.js).
const precache = ['./', 'index.html', 'app.js', 'style.css', 'chessground.base.css', 'chessground.brown.css',
  'chessground.cburnett.css'];
writeFileSync(join(out, 'sw.js'), readFileSync(join(here, 'sw.js'), 'utf8').replace('/* PRECACHE */', precache.map((f) => JSON.stringify(f)).join(', ')));
if (missing.length) {
  console.error(`build.mjs: ${missing.join(', ')} not found in ${engineDir}: build the engine first`);
  process.exit(1);
}
console.log(`page built in ${out}`);
