// The page and the engine's worker in a real browser: Debian's chromium,
// headless, driven by playwright-core (which downloads no browser).
//
//   node web/tests/browser.mjs [--bench N] [--shots FOLDER] [--only TEXT]
//
// Serves web/dist with web/serve.py. CHROMIUM names the browser
// (/usr/bin/chromium by default). --bench N: the worker's bench must count
// N nodes. --shots: screenshots of the page, desktop and phone sized.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { Chess } from 'chess.js';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};
const expectedBench = option('--bench');
const shots = option('--shots');
const only = option('--only'); // runs only the tests whose names contain it
if (shots) mkdirSync(shots, { recursive: true });

function startServer() {
  const server = spawn('python3', [join(here, '..', 'serve.py'), '--port', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const m = text.match(/http:\/\/[\d.]+:(\d+)\//);
      if (m) resolve({ server, url: `http://127.0.0.1:${m[1]}/` });
    });
    server.on('exit', (code) => reject(new Error(`serve.py ended with ${code}`)));
  });
}

const results = [];
async function test(name, body) {
  if (only && !name.includes(only)) return;
  const start = Date.now();
  try {
    await body();
    results.push([name, 'ok']);
    console.log(`ok   ${name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
  } catch (e) {
    results.push([name, 'FAILED']);
    console.log(`FAIL ${name}: ${e.stack ?? e}`);
  }
}

// The page with the isolation headers (web/serve.py), and the same files
// from a plain static server without them, as most web hosts serve a site.
const { server, url } = await startServer();
const plain = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '0'], {
  cwd: join(here, '..', 'dist'),
  env: { ...process.env, PYTHONUNBUFFERED: '1' },
  stdio: ['ignore', 'pipe', 'ignore'],
});
const plainUrl = await new Promise((resolve) => {
  let text = '';
  plain.stdout.on('data', (chunk) => {
    text += chunk;
    const m = text.match(/port (\d+)/);
    if (m) resolve(`http://127.0.0.1:${m[1]}/`);
  });
});
// The servers go with this script, however it ends.
process.on('exit', () => {
  server.kill();
  plain.kill();
});
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox'],
});

async function openPage(viewport = { width: 1280, height: 860 }, at = url) {
  const page = await browser.newPage({ viewport });
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(at);
  await page.waitForSelector('body[data-engine="ready"]', { timeout: 30000 });
  return page;
}

const state = (page) => page.evaluate(() => window.quill.state());

// Clicks a square of the board as a player would, from its position on screen.
async function clickSquare(page, square) {
  await page.locator('cg-board').scrollIntoViewIfNeeded();
  const box = await page.locator('cg-board').boundingBox();
  const white = (await page.locator('.cg-wrap').getAttribute('class')).includes('orientation-white');
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]) - 1;
  const col = white ? file : 7 - file;
  const row = white ? 7 - rank : rank;
  const size = box.width / 8;
  await page.mouse.click(box.x + (col + 0.5) * size, box.y + (row + 0.5) * size);
}

// Plays a move by clicking its two squares (and the piece of a promotion),
// then waits until the page has it in the game.
async function playMove(page, move) {
  const before = (await state(page)).moves.length;
  await clickSquare(page, move.from);
  await clickSquare(page, move.to);
  if (move.promotion) {
    await page.locator(`#promotion button[data-piece="${move.promotion}"]`).click();
  }
  await page.waitForFunction((n) => window.quill.state().moves.length > n, before);
}

async function setSlider(page, value) {
  await page.locator('#strength').evaluate((el, v) => {
    el.value = String(v);
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
}

// The engine's next move in the game: waits until it is the player's turn again.
async function waitForPlayerTurn(page, timeout = 30000) {
  await page.waitForFunction(
    () => {
      const s = window.quill.state();
      return s.result || (!s.thinking && (s.moves.length % 2 === 0) === (s.human === 'w'));
    },
    null,
    { timeout },
  );
}

for (const [build, script, at, isolated] of [
  ['threaded', 'engine/quill4.js', url, true],
  ['single-threaded', 'engine/quill4-st.js', plainUrl, false],
]) {
await test(`the ${build} worker answers uci with uciok, one line a message, and benches`, async () => {
  const page = await openPage(undefined, at);
  assert.equal(await page.evaluate(() => crossOriginIsolated), isolated, 'cross-origin isolated');
  // The page chose this build for itself.
  assert.equal((await state(page)).engine, script);
  const out = await page.evaluate(
    ([bench, script]) =>
      new Promise((resolve, reject) => {
        const worker = new Worker(script);
        const lines = [];
        setTimeout(() => reject(new Error(`timeout: ${lines.slice(-3)}`)), 30000);
        let ready = 0;
        worker.onmessage = (e) => {
          lines.push(e.data);
          // One message may carry several lines, with CR LF ends too.
          if (e.data === 'uciok') worker.postMessage('isready\r\nisready\n');
          if (e.data === 'readyok' && ++ready === 2) {
            worker.postMessage(bench ? 'bench' : 'quit');
            if (!bench) setTimeout(() => resolve(lines), 200);
          }
          if (/^\d+ nodes in /.test(e.data)) {
            worker.postMessage('quit');
            setTimeout(() => resolve(lines), 200);
          }
        };
        worker.postMessage('uci');
      }),
    [Boolean(expectedBench), script],
  );
  assert.ok(out.includes('uciok'), out.join('\n'));
  assert.ok(out.some((l) => l.startsWith('id name quill4')));
  assert.ok(out.every((l) => typeof l === 'string' && !l.includes('\n')), 'one line a message');
  assert.equal(out.filter((l) => l === 'readyok').length, 2, out.join('\n'));
  assert.ok(!out.some((l) => /unknown|error/i.test(l)), out.join('\n'));
  if (expectedBench) {
    const line = out.find((l) => / nodes in /.test(l));
    assert.equal(line.split(' ')[0], expectedBench, line);
    console.log(`     browser bench (${build}): ${line}`);
  }
  await page.close();
});
}

// As web apps queue commands: every "go" is answered by its own bestmove,
// whatever stops its search (a new "position" and "go", or "stop").
for (const [build, script, at] of [
  ['threaded', 'engine/quill4.js', url],
  ['single-threaded', 'engine/quill4-st.js', plainUrl],
]) {
await test(`the ${build} worker answers each of 200 queued go commands with one bestmove`, async () => {
  const page = await openPage(undefined, at);
  const counts = await page.evaluate(
    (script) =>
      new Promise((resolve) => {
        const worker = new Worker(script);
        let bestmoves = 0;
        let gos = 0;
        let quiet = null;
        const settle = () => {
          clearTimeout(quiet);
          quiet = setTimeout(() => resolve({ gos, bestmoves }), 3000);
        };
        worker.onmessage = (e) => {
          if (e.data === 'uciok') {
            const openings = ['e2e4', 'd2d4', 'g1f3 d7d5', 'c2c4 e7e5', 'e2e4 c7c5 g1f3'];
            for (let round = 0; round < 200; ++round) {
              worker.postMessage(`position startpos moves ${openings[round % openings.length]}`);
              worker.postMessage('go depth 3');
              gos += 1;
              if (round % 3 === 2) worker.postMessage('stop');
            }
            settle();
          } else if (e.data.startsWith('bestmove')) {
            bestmoves += 1;
            settle();
          }
        };
        worker.postMessage('uci');
        worker.postMessage('setoption name OwnBook value false');
      }),
    script,
  );
  assert.deepEqual(counts, { gos: 200, bestmoves: 200 });
  await page.close();
});
}

await test('in the worker, a search on four threads reports while it runs and obeys stop and quit', async () => {
  const page = await openPage();
  const out = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const worker = new Worker('engine/quill4.js');
        const lines = [];
        let phase = 'start';
        const at = { stop: 0, best: 0 };
        worker.onerror = (e) => reject(new Error(e.message));
        setTimeout(() => reject(new Error(`timeout in ${phase}: ${lines.slice(-3)}`)), 20000);
        worker.onmessage = (e) => {
          lines.push(e.data);
          if (e.data === 'uciok') {
            worker.postMessage('setoption name Threads value 4');
            worker.postMessage('position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4');
            worker.postMessage('go infinite');
            phase = 'infinite';
            setTimeout(() => {
              at.stop = performance.now();
              phase = 'stopped';
              worker.postMessage('stop');
            }, 1500);
          } else if (e.data.startsWith('bestmove') && phase === 'stopped') {
            at.best = performance.now();
            phase = 'again';
            worker.postMessage('go infinite');
            setTimeout(() => {
              worker.postMessage('quit');
              // After quit the worker is closed: nothing answers isready.
              worker.postMessage('isready');
              setTimeout(() => resolve({ lines, wait: at.best - at.stop }), 1000);
            }, 500);
          }
        };
        worker.postMessage('uci');
      }),
  );
  const { lines, wait } = out;
  const firstBest = lines.findIndex((l) => l.startsWith('bestmove'));
  const before = lines.slice(0, firstBest);
  assert.ok(before.filter((l) => l.startsWith('info depth')).length >= 5, before.slice(-5).join('\n'));
  assert.match(lines[firstBest], /^bestmove [a-h][1-8][a-h][1-8]/);
  assert.ok(wait < 1000, `bestmove ${wait} ms after stop`);
  // Every go has its bestmove, the one that quit ended included.
  assert.equal(lines.filter((l) => l.startsWith('bestmove')).length, 2, 'one bestmove per go');
  assert.ok(!lines.includes('readyok'), 'the worker ended on quit');
  await page.close();
});

await test('the single-threaded worker, on a page without isolation, plays and obeys stop, isready and quit at once', async () => {
  const page = await openPage(undefined, plainUrl);
  const out = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const worker = new Worker('engine/quill4-st.js');
        const lines = [];
        const at = {};
        let phase = 'start';
        worker.onerror = (e) => reject(new Error(e.message));
        setTimeout(() => reject(new Error(`timeout in ${phase}: ${lines.slice(-3)}`)), 20000);
        worker.onmessage = (e) => {
          const line = e.data;
          lines.push(line);
          if (line === 'uciok') {
            phase = 'movetime';
            // Out of the book: the move is searched.
            worker.postMessage('position fen r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24');
            worker.postMessage('go movetime 500');
            at.go = performance.now();
          } else if (line.startsWith('bestmove') && phase === 'movetime') {
            at.movetime = performance.now() - at.go;
            at.move = line;
            phase = 'infinite';
            worker.postMessage('go infinite');
            setTimeout(() => {
              at.isready = performance.now();
              worker.postMessage('isready');
            }, 1000);
          } else if (line === 'readyok' && phase === 'infinite') {
            at.ready = performance.now() - at.isready;
            phase = 'stopped';
            at.stop = performance.now();
            worker.postMessage('stop');
          } else if (line.startsWith('bestmove') && phase === 'stopped') {
            at.best = performance.now() - at.stop;
            at.infos = lines.filter((l) => l.startsWith('info depth')).length;
            phase = 'quit';
            worker.postMessage('go infinite');
            setTimeout(() => {
              worker.postMessage('quit');
              worker.postMessage('isready');
              setTimeout(() => resolve({ lines, at }), 500);
            }, 300);
          }
        };
        worker.postMessage('uci');
      }),
  );
  const { lines, at } = out;
  const legal = new Chess('r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24');
  const move = at.move.split(' ')[1];
  assert.ok(legal.moves({ verbose: true }).some((m) => m.lan === move), at.move);
  assert.ok(at.movetime >= 450 && at.movetime < 1500, `go movetime 500 took ${at.movetime} ms`);
  assert.ok(at.ready < 100, `readyok ${at.ready} ms after isready`);
  assert.ok(at.best < 100, `bestmove ${at.best} ms after stop`);
  assert.ok(at.infos >= 5, 'info lines while it searched');
  assert.equal(lines.filter((l) => l.startsWith('bestmove')).length, 3, 'one bestmove per go');
  assert.equal(lines.filter((l) => l === 'readyok').length, 1, 'the worker ended on quit');
  assert.ok(lines.includes('option name Threads type spin default 1 min 1 max 1'), 'one thread, as the option says');
  console.log(`     readyok ${at.ready.toFixed(1)} ms after isready, bestmove ${at.best.toFixed(1)} ms after stop`);
  await page.close();
});

// On a plain static server: the single-threaded engine plays the game.
await test('a game against the page to its end, every move legal, and analysis, served without isolation', async () => {
  const page = await openPage(undefined, plainUrl);
  assert.equal((await state(page)).engine, 'engine/quill4-st.js');
  await page.selectOption('#color', 'w');
  await page.selectOption('#time-control', '1+0');
  await setSlider(page, 2500);
  await page.click('#new-game');
  for (let ply = 0; ply < 400; ++ply) {
    await waitForPlayerTurn(page);
    const s = await state(page);
    if (s.result) break;
    const fen = await page.evaluate(() => window.quill.fen());
    const chess = new Chess(fen);
    const moves = chess.moves({ verbose: true });
    const move = moves[Math.floor(Math.random() * moves.length)];
    // The board offers exactly the legal destinations of the piece as hints.
    await clickSquare(page, move.from);
    const dests = new Set(moves.filter((m) => m.from === move.from).map((m) => m.to));
    await page.waitForFunction(
      (n) => document.querySelectorAll('cg-board square.move-dest').length === n,
      dests.size,
      { timeout: 2000 },
    );
    await clickSquare(page, move.from); // deselects: playMove selects it again
    await playMove(page, move);
    if (ply === 6 && shots) await page.screenshot({ path: join(shots, 'play-desktop.png') });
  }
  const s = await state(page);
  assert.ok(s.result, 'the game ended');
  // Every move of the record is legal from the start, and the end is on the board.
  const replay = new Chess();
  for (const san of s.moves) replay.move(san);
  if (!/on time/.test(s.reason)) assert.ok(replay.isGameOver(), s.reason);
  const status = await page.locator('#status').textContent();
  assert.ok(status.includes(s.result), status);
  const pgn = await page.locator('#pgn').inputValue();
  assert.ok(pgn.includes(`[Result "${s.result}"]`), pgn.slice(0, 300));
  const reread = new Chess();
  reread.loadPgn(pgn);
  assert.equal(reread.history().length, s.moves.length);
  console.log(`     ${s.moves.length} plies, ${s.result} (${s.reason})`);
  if (shots) await page.screenshot({ path: join(shots, 'game-over.png') });
  // The same page analyses with three lines, saying it runs one thread.
  await page.click('#tab-analysis');
  await page.selectOption('#multipv', '3');
  await page.fill('#fen', 'r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24');
  await page.click('#load-fen');
  await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 3, null, { timeout: 30000 });
  assert.equal(new Set((await state(page)).firstMoves).size, 3);
  assert.equal(await page.locator('#engine-kind').textContent(), '1 thread');
  await page.close();
});

await test('analysis shows its lines, for a FEN and for a pasted PGN', async () => {
  const page = await openPage();
  await page.click('#tab-analysis');
  await page.selectOption('#multipv', '3');
  await page.fill('#fen', 'r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24');
  await page.click('#load-fen');
  await page.waitForFunction(
    () => document.querySelectorAll('#lines li').length === 3 && /depth (\d+)/.exec(document.getElementById('depth').textContent)?.[1] >= 8,
    null,
    { timeout: 30000 },
  );
  const eval1 = await page.locator('#eval').textContent();
  assert.match(eval1, /^([+-]?\d+\.\d\d|#-?\d+)$/);
  const lines = await page.locator('#lines li .pv').allTextContents();
  assert.equal(new Set(lines.map((l) => l.split(' ')[1])).size, 3, lines.join(' | '));
  assert.match(lines[0], /^24\. \S+/);
  // The first line of a new report, naming the second line's move, arrives
  // alone: the page must not show it beside the last report's second line.
  const shown = await page.evaluate(async () => {
    const [, second] = window.quill.state().firstMoves;
    window.quill.engine.receive(`info depth 99 seldepth 99 multipv 1 score cp 0 nodes 1 time 1 pv ${second}`);
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return [...document.querySelectorAll('#lines li .pv')].map((e) => e.textContent);
  });
  assert.equal(new Set(shown.map((l) => l.split(' ')[1])).size, shown.length, shown.join(' | '));
  // A report whose first line fails high (a bound, not shown): its second
  // and third lines, then its exact first line, naming the second's move.
  const afterBound = await page.evaluate(async () => {
    const [first, second, third] = window.quill.state().firstMoves;
    const line = (n, move, bound = '') =>
      window.quill.engine.receive(`info depth 98 seldepth 98 multipv ${n} score cp 5 ${bound} nodes 1 time 1 pv ${move}`);
    line(1, second, 'lowerbound');
    line(2, second);
    line(3, third);
    line(1, second);
    line(2, first);
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return [...document.querySelectorAll('#lines li .pv')].map((e) => e.textContent);
  });
  assert.equal(new Set(afterBound.map((l) => l.split(' ')[1])).size, afterBound.length, afterBound.join(' | '));
  // A late report of the position searched before (the start position,
  // where c2c4 is legal too but e7e5 is not here) is not shown, not even cut
  // to its legal first move. The engine's own lines may start with c4 too (a
  // one-move line "24. c4" is a line it can send): the stale report is told
  // by its depth, which the real search never reaches, and read at once,
  // before the engine's next report can take its place.
  const afterStale = await page.evaluate(() => {
    for (let n = 1; n <= 3; ++n)
      window.quill.engine.receive(`info depth 97 seldepth 97 multipv ${n} score cp 5 nodes 1 time 1 pv c2c4 e7e5 g1f3`);
    return window.quill.state().lineDepths;
  });
  assert.ok(afterStale.length > 0 && !afterStale.includes(97), afterStale.join(' | '));
  if (shots) await page.screenshot({ path: join(shots, 'analysis-desktop.png') });

  await page.fill('#pgn-input', '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 *');
  await page.click('#load-pgn');
  await page.selectOption('#multipv', '5');
  await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 5, null, { timeout: 30000 });
  const after = await page.locator('#lines li .pv').first().textContent();
  assert.match(after, /^6\. /, after);
  assert.equal(await page.evaluate(() => window.quill.fen()), 'r1bqk2r/1pppbppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 4 6');
  await page.close();
});

await test('the strength slider sets the level, and a limited level answers within its budget', async () => {
  const page = await openPage();
  await page.selectOption('#time-control', '1+0');
  // A game from a middlegame, out of the book: the player moves first.
  const reply = async (elo) => {
    await setSlider(page, elo);
    await page.click('#tab-analysis');
    await page.fill('#fen', 'r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24');
    await page.click('#load-fen');
    await page.click('#play-here');
    await playMove(page, { from: 'h4', to: 'h3' });
    await waitForPlayerTurn(page);
    return (await state(page)).lastSearch;
  };
  const weak = await reply(800);
  assert.equal(await page.locator('#strength-value').textContent(), 'Elo 800');
  const sent = await page.evaluate(() => window.quill.engine.sent);
  assert.ok(sent.includes('setoption name UCI_LimitStrength value true'), sent.join('\n'));
  assert.ok(sent.includes('setoption name UCI_Elo value 800'), sent.join('\n'));
  // Elo 800 is a budget of some 70 nodes a move: the answer comes at once.
  assert.ok(weak.nodes > 0 && weak.nodes <= 1000, JSON.stringify(weak));
  assert.ok(weak.elapsed < 2000, JSON.stringify(weak));

  const full = await reply(2500);
  assert.equal(await page.locator('#strength-value').textContent(), 'Full strength');
  const after = await page.evaluate(() => window.quill.engine.sent);
  assert.equal(after.filter((l) => l.startsWith('setoption name UCI_LimitStrength')).at(-1),
    'setoption name UCI_LimitStrength value false');
  assert.ok(full.nodes > 50 * weak.nodes, `full ${JSON.stringify(full)}, weak ${JSON.stringify(weak)}`);
  await page.close();
});

await test('undo takes back the player\'s move and the reply; a promotion asks for the piece', async () => {
  const page = await openPage({ width: 390, height: 844 });
  await page.selectOption('#color', 'w');
  await page.selectOption('#time-control', '1+0');
  await setSlider(page, 800);
  await page.click('#new-game');
  await waitForPlayerTurn(page);
  await playMove(page, { from: 'e2', to: 'e4' });
  await waitForPlayerTurn(page);
  assert.equal((await state(page)).moves.length, 2);
  if (shots) await page.screenshot({ path: join(shots, 'play-phone.png'), fullPage: true });
  await page.click('#undo');
  assert.deepEqual((await state(page)).moves, []);
  // The promotion: from a position in analysis, a7-a8 asks for the piece.
  await page.click('#tab-analysis');
  await page.fill('#fen', '8/P6k/8/8/8/8/8/K7 w - - 0 1');
  await page.click('#load-fen');
  await clickSquare(page, 'a7');
  await clickSquare(page, 'a8');
  await page.locator('#promotion').waitFor({ state: 'visible' });
  await page.locator('#promotion button[data-piece="n"]').click();
  assert.equal(await page.evaluate(() => window.quill.fen()), 'N7/7k/8/8/8/8/8/K7 b - - 0 1');
  if (shots) await page.screenshot({ path: join(shots, 'analysis-phone.png'), fullPage: true });
  await page.close();
});

await test('served without the isolation headers and without an engine for it, the page offers no game', async () => {
  {
    const page = await browser.newPage();
    await page.route('**/engine/quill4-st.*', (route) => route.fulfill({ status: 404, body: '' }));
    await page.goto(plainUrl);
    await page.waitForFunction(() => /cannot run on this site/.test(document.getElementById('status').textContent));
    const status = await page.locator('#status').textContent();
    assert.doesNotMatch(status, /Cross-Origin|header|SharedArrayBuffer/i, status);
    assert.equal(await page.locator('#new-game').isDisabled(), true);
    await page.locator('#new-game').click({ force: true });
    await clickSquare(page, 'e2');
    await clickSquare(page, 'e4');
    const s = await state(page);
    assert.deepEqual(s.moves, [], 'no move was played');
    assert.equal(s.thinking, false);
    await page.close();
  }
});

await test('the first load waits for no book, and a second visit starts with the server stopped', async () => {
  const { server: own, url: ownUrl } = await startServer();
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  try {
    const requests = [];
    context.on('request', (r) => requests.push(new URL(r.url()).pathname));
    const page = await context.newPage();
    await page.goto(ownUrl);
    await page.waitForSelector('body[data-engine="ready"]', { timeout: 30000 });
    assert.ok(requests.includes('/engine/quill2015.cb.head'), requests.join(' '));
    assert.ok(!requests.includes('/engine/quill2015.cb'), `the book waits until a move is asked for: ${requests.join(' ')}`);
    await page.selectOption('#time-control', '1+0');
    await page.click('#new-game');
    // The first move out of the start needs the book: it is fetched then,
    // and Quill answers meanwhile; its next move comes from the book.
    await playMove(page, { from: 'e2', to: 'e4' });
    await waitForPlayerTurn(page);
    assert.ok(requests.includes('/engine/quill2015.cb'), 'the book is fetched for the first move');
    await playMove(page, { from: 'g1', to: 'f3' });
    await waitForPlayerTurn(page);
    const s = await state(page);
    assert.equal(s.moves.length, 4);
    assert.equal(s.lastSearch.book, true, JSON.stringify(s.lastSearch));
    // Once the service worker has stored the page and its engines, the
    // site can go away.
    const stored = await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      for (;;) {
        const keys = (await (await caches.open('quill-files')).keys()).map((r) => new URL(r.url).pathname);
        if (keys.includes('/engine/quill4.wasm') && keys.includes('/app.js')) return keys;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    });
    // Only the engine this page runs (the threaded one: it is isolated).
    assert.ok(!stored.includes('/engine/quill4-st.wasm'), stored.join(' '));
    assert.ok(!requests.includes('/engine/quill4-st.wasm'), 'the other engine is never fetched');
    own.kill();
    await new Promise((resolve) => own.on('exit', resolve));
    await page.reload();
    await page.waitForSelector('body[data-engine="ready"]', { timeout: 30000 });
    await page.selectOption('#time-control', '1+0');
    await page.click('#new-game');
    await playMove(page, { from: 'd2', to: 'd4' });
    await waitForPlayerTurn(page);
    assert.equal((await state(page)).moves.length, 2, 'Quill answered offline');
    await page.close();
  } finally {
    own.kill();
    await context.close();
  }
});

await test('an illegal position is refused beside the FEN field; an engine refusal ends the wait', async () => {
  const page = await openPage();
  await page.click('#tab-analysis');
  let shown = await page.evaluate(() => window.quill.fen());
  const cases = [
    ['4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1', /Black is in check but it is White's move/],
    ['4k3/8/8/8/8/8/8/4K3 w - -', null], // four fields are completed
    ['4k3/8/8/8/8/8/8/8 w - - 0 1', /White king is missing/],
    ['4k3/8/8/8/8/8/8/4K2P w - - 0 1', /pawn cannot stand/],
    ['hello', /six parts/],
  ];
  for (const [fen, error] of cases) {
    await page.fill('#fen', fen);
    await page.click('#load-fen');
    if (error) {
      await page.locator('#fen-error').waitFor({ state: 'visible', timeout: 2000 });
      const text = await page.locator('#fen-error').textContent();
      assert.match(text, error, fen);
      assert.doesNotMatch(text, /Invalid FEN/, 'the chess library\'s own text');
      assert.equal(await page.evaluate(() => window.quill.fen()), shown, fen);
    } else {
      assert.equal(await page.locator('#fen-error').isVisible(), false, fen);
      shown = await page.evaluate(() => window.quill.fen());
      assert.equal(shown, '4k3/8/8/8/8/8/8/4K3 w - - 0 1');
    }
  }
  // The engine's own word that it has no position stops the waiting.
  await page.fill('#fen', 'r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24');
  await page.click('#load-fen');
  await page.waitForFunction(() => document.querySelectorAll('#lines li').length > 0, null, { timeout: 30000 });
  await page.evaluate(() => window.quill.engine.receive('info string no valid position'));
  await page.locator('#fen-error').waitFor({ state: 'visible', timeout: 2000 });
  assert.equal(await page.locator('#analysis-status').textContent(), 'No analysis');
  assert.equal(await page.evaluate(() => window.quill.engine.busy), false);
  await page.close();
});

await test('a pasted game steps back and forth by buttons, keys and clicks', async () => {
  const page = await openPage();
  await page.click('#tab-analysis');
  await page.fill('#pgn-input', '[Event "x"]\n\n1. e4 e5 2. Nf3 {a comment} Nc6 (2... d6) 3. Bb5 a6 *');
  await page.click('#load-pgn');
  const at = async () => {
    const s = await state(page);
    const marked = await page.locator('#analysis-moves .san.current').allTextContents();
    return { cursor: s.cursor, length: s.line.length, marked: marked.join(','), fen: await page.evaluate(() => window.quill.fen()) };
  };
  let p = await at();
  assert.deepEqual([p.cursor, p.length, p.marked], [6, 6, 'a6']);
  await page.click('#nav-start');
  p = await at();
  assert.deepEqual([p.cursor, p.marked, p.fen], [0, '', new Chess().fen()]);
  await page.locator('body').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  p = await at();
  assert.deepEqual([p.cursor, p.marked], [2, 'e5']);
  await page.click('#nav-forward');
  p = await at();
  assert.deepEqual([p.cursor, p.marked], [3, 'Nf3']);
  await page.keyboard.press('End');
  assert.equal((await at()).cursor, 6);
  await page.keyboard.press('ArrowLeft');
  await page.click('#nav-back');
  p = await at();
  assert.deepEqual([p.cursor, p.marked], [4, 'Nc6']);
  await page.locator('#analysis-moves .san', { hasText: 'e4' }).click();
  assert.equal((await at()).cursor, 1);
  // Each position is analysed as the board reaches it.
  await page.waitForFunction(() => window.quill.engine.busy && document.querySelectorAll('#lines li').length > 0, null, { timeout: 30000 });
  // A move of its own on the board starts a new line from there.
  await playMove(page, { from: 'c7', to: 'c5' });
  p = await at();
  assert.deepEqual([p.cursor, p.length, p.marked], [2, 2, 'c5']);
  await page.close();
});

await test('analysis: the score beside a whole line, a mate shown as a mate, a larger hash, errors that stay', async () => {
  const page = await openPage({ width: 1280, height: 860 });
  await page.click('#tab-analysis');
  await page.selectOption('#multipv', '1');
  await page.fill('#fen', '6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1');
  await page.click('#load-fen');
  await page.waitForFunction(() => /mates/.test(document.getElementById('depth').textContent), null, { timeout: 30000 });
  await page.waitForTimeout(500);
  assert.equal(await page.locator('#depth').textContent(), 'White mates in 1');
  assert.equal(await page.locator('#eval').textContent(), '#1');
  const hash = (await page.evaluate(() => window.quill.engine.sent)).filter((l) => l.startsWith('setoption name Hash'));
  assert.ok(hash.length > 0 && Number(hash.at(-1).split(' ').at(-1)) >= 64, hash.join('\n'));
  // A large score and a long line, both shown whole, side by side (the
  // search has ended its iterations here: nothing overwrites the report).
  const shuffle = Array.from({ length: 8 }, () => ['a1a2', 'g8h8', 'a2a1', 'h8g8']).flat();
  // A report as the running analysis gets it, read before the next one comes.
  const geometry = await page.evaluate(async (pv) => {
    window.quill.engine.receive(`info depth 30 seldepth 40 multipv 1 score cp 14056 nodes 1 time 1 pv ${pv.join(' ')}`);
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const li = document.querySelector('#lines li');
    const score = li.querySelector('.score');
    const line = li.querySelector('.pv');
    return {
      score: score.textContent,
      pv: line.textContent,
      scoreRight: score.getBoundingClientRect().right,
      scoreFits: score.scrollWidth <= score.clientWidth,
      pvLeft: line.getBoundingClientRect().left,
      pvClipped: line.scrollWidth > line.clientWidth || line.scrollHeight > line.clientHeight,
    };
  }, shuffle);
  assert.equal(geometry.score, '+140.56');
  assert.ok(geometry.scoreFits && geometry.scoreRight <= geometry.pvLeft, JSON.stringify(geometry));
  assert.equal(geometry.pv.split(' ').filter((w) => !/\.$/.test(w)).length, 32, geometry.pv);
  assert.ok(!geometry.pvClipped, JSON.stringify(geometry));
  // A game that cannot be read: the first bad move is named, and the note stays.
  await page.fill('#pgn-input', '1. e4 e5 2. Ke3 Nc6 *');
  await page.click('#load-pgn');
  await page.waitForTimeout(2500);
  const error = page.locator('#pgn-error');
  assert.equal(await error.isVisible(), true);
  assert.equal(await error.textContent(), 'Move 2. Ke3 is not a legal move there.');
  // Beside its field, not over the buttons.
  const [box, button] = [await error.boundingBox(), await page.locator('#load-pgn').boundingBox()];
  assert.ok(box.y + box.height <= button.y || box.y >= button.y + button.height, 'not over Load PGN');
  await page.close();
});

await test('play: flip turns the names and clocks, a time control waits for New game, take-back, resign and draw offers', async () => {
  const page = await openPage();
  await page.selectOption('#color', 'w');
  await page.selectOption('#time-control', '1+0');
  await setSlider(page, 800);
  await page.click('#new-game');
  await waitForPlayerTurn(page);
  const who = async () => [await page.locator('#clock-top .who').textContent(), await page.locator('#clock-bottom .who').textContent()];
  assert.deepEqual(await who(), ['Quill · Black', 'You · White']);
  await page.click('#flip');
  assert.deepEqual(await who(), ['You · White', 'Quill · Black']);
  assert.match(await page.locator('.cg-wrap').getAttribute('class'), /orientation-black/);
  await page.click('#flip');
  assert.equal(await page.locator('#resign').isDisabled(), true, 'no game to resign yet');
  await playMove(page, { from: 'e2', to: 'e4' });
  await waitForPlayerTurn(page);
  assert.notEqual(await page.locator('#engine-stats').textContent(), '');
  await page.selectOption('#time-control', '10+5');
  assert.match(await page.locator('#tc-note').textContent(), /next game/);
  assert.equal(await page.locator('#tc-note').isVisible(), true);
  await page.click('#undo');
  assert.equal(await page.locator('#engine-stats').textContent(), '', 'no stats of a move taken back');
  await playMove(page, { from: 'd2', to: 'd4' });
  await waitForPlayerTurn(page);
  // Level at the start: Quill plays on.
  await page.click('#offer-draw');
  assert.equal((await state(page)).result, null);
  assert.match(await page.locator('#note').textContent(), /declines/);
  await page.click('#resign');
  let s = await state(page);
  assert.deepEqual([s.result, s.reason], ['0-1', 'You resigned']);
  assert.match(await page.locator('#pgn').inputValue(), /\[Result "0-1"\]/);
  // Quill a queen down takes the draw.
  await page.selectOption('#time-control', '1+0');
  await setSlider(page, 2500);
  await page.click('#tab-analysis');
  await page.fill('#fen', '4k3/8/8/8/8/8/8/Q3K3 w - - 0 1');
  await page.click('#load-fen');
  await page.click('#play-here');
  await playMove(page, { from: 'a1', to: 'a2' });
  await waitForPlayerTurn(page);
  await page.click('#offer-draw');
  s = await state(page);
  assert.deepEqual([s.result, s.reason], ['1/2-1/2', 'Draw agreed']);
  await page.close();
});

await browser.close();
server.kill();
const failed = results.filter(([, r]) => r !== 'ok');
console.log(`${results.length - failed.length} of ${results.length} browser tests passed`);
process.exit(failed.length ? 1 : 0);
