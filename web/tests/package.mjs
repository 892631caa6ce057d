// The npm package as a web developer gets it: the tarball (web/pack.mjs)
// installed into a fresh folder, both engines run from there under Node.js
// (through the package's start()) and as workers in headless chromium, the
// threaded one on a cross-origin isolated page (web/serve.py), the
// single-threaded one from a plain static server.
//
//   node web/tests/package.mjs build-web/quill4-0.38.0.tgz
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const tarball = resolve(process.argv[2] ?? '');
const folder = mkdtempSync(join(tmpdir(), 'quill4-package-'));
process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
execFileSync('npm', ['install', '--no-audit', '--no-fund', '--no-package-lock', '--loglevel=error', tarball], {
  cwd: folder,
  stdio: 'inherit',
});
const installed = join(folder, 'node_modules', 'quill4');
let failures = 0;
async function check(name, body) {
  try {
    await body();
    console.log(`ok   ${name}`);
  } catch (e) {
    failures += 1;
    console.log(`FAIL ${name}: ${e.stack ?? e}`);
  }
}

// Under Node.js, as the package's README shows it.
const quill = createRequire(join(folder, 'index.js'))('quill4');
for (const threads of [true, false]) {
  await check(`node: the ${threads ? 'threaded' : 'single-threaded'} engine from the package`, async () => {
    const engine = quill.start({ threads });
    const lines = [];
    const best = new Promise((resolve, reject) => {
      setTimeout(() => reject(new Error(`timeout: ${lines.slice(-3)}`)), 30000);
      engine.onLine((line) => {
        lines.push(line);
        if (line.startsWith('bestmove')) resolve(line);
      });
    });
    engine.send('uci');
    engine.send('position fen r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24');
    engine.send('go depth 8');
    assert.match(await best, /^bestmove [a-h][1-8][a-h][1-8]/);
    assert.ok(lines.includes('uciok'));
    if (!threads) assert.ok(lines.includes('option name Threads type spin default 1 min 1 max 1'), lines.join('\n'));
    assert.equal(await engine.quit(), 0);
  });
}

// In chromium, from the installed folder.
function serve(args) {
  const server = spawn('python3', args, { cwd: installed, stdio: ['ignore', 'pipe', 'ignore'], env: { ...process.env, PYTHONUNBUFFERED: '1' } });
  return new Promise((resolve) => {
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const m = text.match(/(?:port |:)(\d+)\b/);
      if (m) resolve({ server, url: `http://127.0.0.1:${m[1]}/` });
    });
  });
}
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] });
for (const [build, script, args, isolated] of [
  ['threaded', 'quill4.js', [join(here, '..', 'serve.py'), '--port', '0', installed], true],
  ['single-threaded', 'quill4-st.js', ['-m', 'http.server', '--bind', '127.0.0.1', '0'], false],
]) {
  await check(`chromium: the ${build} worker from the package`, async () => {
    const { server, url } = await serve(args);
    try {
      const page = await browser.newPage();
      await page.goto(`${url}README.md`);
      assert.equal(await page.evaluate(() => crossOriginIsolated), isolated);
      const lines = await page.evaluate(
        (script) =>
          new Promise((resolve, reject) => {
            const worker = new Worker(script);
            const lines = [];
            worker.onerror = (e) => reject(new Error(e.message));
            setTimeout(() => reject(new Error(`timeout: ${lines.slice(-3)}`)), 30000);
            worker.onmessage = (e) => {
              lines.push(e.data);
              if (e.data === 'uciok') worker.postMessage('position startpos moves e2e4 e7e5 g1f3\ngo depth 8');
              if (e.data.startsWith('bestmove')) {
                worker.postMessage('quit');
                resolve(lines);
              }
            };
            worker.postMessage('uci');
          }),
        script,
      );
      assert.match(lines.at(-1), /^bestmove [a-h][1-8][a-h][1-8]/);
      await page.close();
    } finally {
      server.kill();
    }
  });
}
await browser.close();
console.log(failures ? `${failures} package checks failed` : 'the package installs and both engines answer from it');
process.exit(failures ? 1 : 0);
