// The page: a game against Quill, or analysis of any position.
import { Chessground } from 'chessground';
import { Chess } from 'chess.js';
import { Engine } from './engine.js';

const $ = (id) => document.getElementById(id);
const StartFen = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const FullStrength = 2500;
// Analysis uses the processor's cores (one left for the page); games use
// one thread, as the strength levels were measured with.
const AnalysisThreads = Math.max(1, Math.min((navigator.hardwareConcurrency || 2) - 1, 8));

const engine = new Engine('engine/quill4.js');
const ground = Chessground($('board'), {
  highlight: { lastMove: true, check: true },
  movable: { free: false, showDests: true, events: { after: onBoardMove } },
  premovable: { enabled: false },
  animation: { duration: 150 },
  drawable: { enabled: true },
});

const state = {
  mode: 'play',
  chess: new Chess(),
  startFen: StartFen,
  human: 'w',
  result: null, // '1-0', '0-1', '1/2-1/2' with `reason`
  reason: '',
  clock: { w: 0, b: 0, inc: 0, running: null, since: 0 },
  thinking: false,
  lastSearch: null, // the engine's last move in a game: depth, nodes, time
  lines: [], // analysis lines by MultiPV index
  engineReady: false,
};

// ---- helpers ----

function colorName(c) {
  return c === 'w' ? 'white' : 'black';
}

function legalDests(chess) {
  const dests = new Map();
  for (const m of chess.moves({ verbose: true })) {
    if (!dests.has(m.from)) dests.set(m.from, []);
    // The four promotions share one destination.
    if (!dests.get(m.from).includes(m.to)) dests.get(m.from).push(m.to);
  }
  return dests;
}

function uciMoves(chess) {
  return chess.history({ verbose: true }).map((m) => m.from + m.to + (m.promotion ?? ''));
}

function positionCommand(chess) {
  const moves = uciMoves(chess);
  const fen = state.startFen === StartFen ? 'startpos' : `fen ${state.startFen}`;
  return `position ${fen}${moves.length ? ' moves ' + moves.join(' ') : ''}`;
}

// A copy of the game to its current position (chess.js keeps the start).
function gameCopy() {
  const copy = new Chess(state.startFen);
  for (const m of state.chess.history({ verbose: true })) copy.move(m.san);
  return copy;
}

function applyUciMove(chess, text) {
  try {
    return chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
  } catch {
    return null;
  }
}

function formatTime(ms) {
  const total = Math.max(0, Math.ceil(ms / 100)) / 10;
  const minutes = Math.floor(total / 60);
  const seconds = total - minutes * 60;
  if (total < 10) return `0:0${seconds.toFixed(1)}`;
  return `${minutes}:${String(Math.floor(seconds)).padStart(2, '0')}`;
}

function scoreText(info, turn) {
  // From White's point of view, as chess sites show it.
  const sign = turn === 'w' ? 1 : -1;
  if (info.scoreKind === 'mate') {
    const m = info.score * sign;
    return m > 0 ? `#${m}` : `#-${-m}`;
  }
  const cp = (info.score * sign) / 100;
  return (cp > 0 ? '+' : '') + cp.toFixed(2);
}

function evalFraction(info, turn) {
  const sign = turn === 'w' ? 1 : -1;
  if (info.scoreKind === 'mate') return info.score * sign > 0 ? 1 : 0;
  const cp = info.score * sign;
  return 1 / (1 + Math.exp(-cp / 250));
}

// ---- the board ----

function refreshBoard() {
  const chess = state.chess;
  const history = chess.history({ verbose: true });
  const last = history[history.length - 1];
  const turn = chess.turn();
  let movable = null;
  if (state.mode === 'analysis') movable = colorName(turn);
  else if (!state.result && turn === state.human && !state.thinking) movable = colorName(turn);
  ground.set({
    fen: chess.fen(),
    turnColor: colorName(turn),
    lastMove: last ? [last.from, last.to] : undefined,
    check: chess.inCheck() ? colorName(turn) : false,
    movable: { color: movable ?? undefined, dests: movable ? legalDests(chess) : new Map() },
  });
  $('board').dataset.fen = chess.fen();
  renderMoves();
  renderClocks();
}

function renderMoves() {
  const list = $('moves');
  list.textContent = '';
  const history = state.chess.history({ verbose: true });
  const startWhite = new Chess(state.startFen).turn() === 'w';
  let number = new Chess(state.startFen).moveNumber();
  let row = null;
  history.forEach((m, i) => {
    const white = (i % 2 === 0) === startWhite;
    if (white || row === null) {
      row = document.createElement('li');
      const n = document.createElement('span');
      n.className = 'num';
      n.textContent = white ? `${number}.` : `${number}...`;
      row.append(n);
      list.append(row);
    }
    const san = document.createElement('span');
    san.className = 'san';
    san.textContent = m.san;
    row.append(san);
    if (!white) number += 1;
  });
  if (state.result) {
    const li = document.createElement('li');
    li.className = 'result';
    li.textContent = state.result;
    list.append(li);
  }
  list.scrollTop = list.scrollHeight;
}

// ---- promotion ----

function choosePromotion(color) {
  const dialog = $('promotion');
  const glyphs = color === 'w' ? { q: '♕', r: '♖', b: '♗', n: '♘' } : { q: '♛', r: '♜', b: '♝', n: '♞' };
  dialog.querySelectorAll('button').forEach((b) => {
    b.textContent = glyphs[b.dataset.piece];
  });
  dialog.hidden = false;
  return new Promise((resolve) => {
    const pick = (e) => {
      const button = e.target.closest('button');
      if (!button) return;
      dialog.removeEventListener('click', pick);
      dialog.hidden = true;
      resolve(button.dataset.piece);
    };
    dialog.addEventListener('click', pick);
  });
}

async function onBoardMove(orig, dest) {
  const chess = state.chess;
  const piece = chess.get(orig);
  let promotion;
  if (piece?.type === 'p' && (dest[1] === '8' || dest[1] === '1')) {
    promotion = await choosePromotion(piece.color);
  }
  let move = null;
  try {
    move = chess.move({ from: orig, to: dest, promotion });
  } catch {
    move = null;
  }
  if (!move) {
    refreshBoard();
    return;
  }
  if (state.mode === 'play') humanMoved();
  else {
    refreshBoard();
    analyse();
  }
}

// ---- play ----

function readTimeControl() {
  const [minutes, inc] = $('time-control').value.split('+').map(Number);
  return { base: minutes * 60000, inc: inc * 1000 };
}

function readElo() {
  return Number($('strength').value);
}

function showStrength() {
  const elo = readElo();
  $('strength-value').textContent = elo >= FullStrength ? 'Full strength' : `Elo ${elo}`;
}

function applyStrength() {
  const elo = readElo();
  if (elo >= FullStrength) {
    engine.setOption('UCI_LimitStrength', 'false');
  } else {
    engine.setOption('UCI_LimitStrength', 'true');
    engine.setOption('UCI_Elo', elo);
  }
}

function clockNow(color) {
  const c = state.clock;
  let t = c[color];
  if (c.running === color) t -= performance.now() - c.since;
  return t;
}

function switchClock(moved) {
  const c = state.clock;
  if (c.running === moved) {
    c[moved] -= performance.now() - c.since;
    c[moved] += c.inc;
  }
  const next = moved === 'w' ? 'b' : 'w';
  c.running = state.result ? null : next;
  c.since = performance.now();
}

function stopClock() {
  const c = state.clock;
  if (c.running) c[c.running] -= performance.now() - c.since;
  c.running = null;
}

function renderClocks() {
  const top = state.human === 'w' ? 'b' : 'w';
  const bottom = state.human;
  for (const [slot, color] of [
    ['clock-top', top],
    ['clock-bottom', bottom],
  ]) {
    const el = $(slot);
    const t = clockNow(color);
    el.querySelector('.time').textContent = formatTime(t);
    el.querySelector('.who').textContent =
      (color === state.human ? 'You' : 'Quill') + (color === 'w' ? ' · White' : ' · Black');
    el.classList.toggle('running', state.clock.running === color);
    el.classList.toggle('low', t < 10000);
  }
  if (state.mode === 'play' && !state.result && state.clock.running) {
    const color = state.clock.running;
    if (clockNow(color) <= 0) {
      state.clock[color] = 0;
      endGame(color === 'w' ? '0-1' : '1-0', `${color === 'w' ? 'White' : 'Black'} lost on time`);
    }
  }
}

function checkGameEnd() {
  const chess = state.chess;
  if (!chess.isGameOver()) return false;
  const loser = chess.turn() === 'w' ? 'White' : 'Black';
  if (chess.isCheckmate()) endGame(chess.turn() === 'w' ? '0-1' : '1-0', `${loser} is checkmated`);
  else if (chess.isStalemate()) endGame('1/2-1/2', 'Stalemate');
  else if (chess.isInsufficientMaterial()) endGame('1/2-1/2', 'Draw: insufficient material');
  else if (chess.isThreefoldRepetition()) endGame('1/2-1/2', 'Draw by threefold repetition');
  else endGame('1/2-1/2', 'Draw by the fifty-move rule');
  return true;
}

function endGame(result, reason) {
  state.result = result;
  state.reason = reason;
  state.thinking = false;
  engine.stop();
  stopClock();
  updatePgn();
  refreshBoard();
  showStatus();
  renderClocks();
}

function showStatus() {
  const status = $('status');
  status.classList.toggle('over', Boolean(state.result));
  if (state.result) {
    status.textContent = `${state.result} · ${state.reason}`;
  } else if (state.thinking) {
    status.textContent = 'Quill is thinking…';
  } else {
    status.textContent = state.chess.turn() === state.human ? 'Your move' : '';
  }
  const s = state.lastSearch;
  let stats = '';
  if (s?.book) stats = "Quill's last move: from its opening book";
  else if (s)
    stats = `Quill's last move: depth ${s.depth ?? 0}, ${s.nodes ?? 0} nodes, ${((s.time ?? 0) / 1000).toFixed(2)} s`;
  $('engine-stats').textContent = stats;
  if (s) {
    $('engine-stats').dataset.nodes = s.nodes ?? 0;
    $('engine-stats').dataset.time = s.time ?? 0;
    $('engine-stats').dataset.elapsed = s.elapsed ?? 0;
  }
}

function updatePgn() {
  const chess = state.chess;
  const white = state.human === 'w' ? 'You' : 'Quill';
  const black = state.human === 'w' ? 'Quill' : 'You';
  const date = new Date().toISOString().slice(0, 10).replaceAll('-', '.');
  chess.setHeader('Event', 'Casual game');
  chess.setHeader('Site', 'Quill in the browser');
  chess.setHeader('Date', date);
  chess.setHeader('White', white);
  chess.setHeader('Black', black);
  const tc = state.timeControl ?? readTimeControl();
  chess.setHeader('TimeControl', `${tc.base / 1000}+${tc.inc / 1000}`);
  chess.setHeader('Result', state.result ?? '*');
  $('pgn').value = chess.pgn();
}

function humanMoved() {
  switchClock(state.human);
  updatePgn();
  if (checkGameEnd()) return;
  engineMove();
}

function engineMove() {
  const chess = state.chess;
  const c = state.clock;
  state.thinking = true;
  refreshBoard();
  showStatus();
  // The slider may have moved since the last move.
  applyStrength();
  const started = performance.now();
  let last = null;
  const go = `go wtime ${Math.max(1, Math.round(clockNow('w')))} btime ${Math.max(
    1,
    Math.round(clockNow('b')),
  )} winc ${c.inc} binc ${c.inc}`;
  engine.search(positionCommand(chess), go, {
    onInfo: (info) => {
      if (info.multipv === 1) last = info;
    },
    onBest: (text) => {
      state.thinking = false;
      if (state.result || state.mode !== 'play') return;
      const move = text ? applyUciMove(chess, text) : null;
      state.lastSearch = {
        book: last === null,
        depth: last?.depth,
        nodes: last?.nodes,
        time: last?.time,
        elapsed: Math.round(performance.now() - started),
      };
      if (!move) {
        endGame(state.human === 'w' ? '1-0' : '0-1', 'Quill has no move');
        return;
      }
      switchClock(chess.turn() === 'w' ? 'b' : 'w');
      updatePgn();
      if (!checkGameEnd()) {
        refreshBoard();
        showStatus();
      }
    },
  });
}

// A game against Quill from the analysed position, the player taking the
// side to move.
function playFromHere() {
  const chess = gameCopy();
  newGame({ startFen: state.startFen, chess, human: chess.turn() });
}

function newGame({ startFen = StartFen, chess = new Chess(), human } = {}) {
  engine.stop();
  state.mode = 'play';
  showMode();
  const choice = $('color').value;
  state.human = human ?? (choice === 'random' ? (Math.random() < 0.5 ? 'w' : 'b') : choice);
  state.startFen = startFen;
  state.chess = chess;
  state.savedGame = null;
  state.result = null;
  state.reason = '';
  state.thinking = false;
  state.lastSearch = null;
  const tc = readTimeControl();
  state.timeControl = tc;
  // The clocks start with the first move, as on chess sites.
  state.clock = { w: tc.base, b: tc.base, inc: tc.inc, running: null, since: performance.now() };
  ground.set({ orientation: colorName(state.human) });
  engine.send('ucinewgame');
  engine.setOption('MultiPV', 1);
  engine.setOption('Threads', 1);
  applyStrength();
  updatePgn();
  refreshBoard();
  showStatus();
  if (chess.turn() !== state.human) engineMove();
}

function undo() {
  if (state.mode !== 'play') {
    state.chess.undo();
    refreshBoard();
    analyse();
    return;
  }
  engine.stop();
  state.thinking = false;
  const chess = state.chess;
  // Back to the last position where it was the player's move.
  if (chess.history().length === 0) return;
  chess.undo();
  while (chess.turn() !== state.human && chess.history().length > 0) chess.undo();
  if (chess.turn() !== state.human) {
    // The engine had the first move: it plays it again.
    state.result = null;
    state.clock.running = chess.turn();
    state.clock.since = performance.now();
    updatePgn();
    engineMove();
    return;
  }
  state.result = null;
  state.reason = '';
  state.clock.running = state.human;
  state.clock.since = performance.now();
  updatePgn();
  refreshBoard();
  showStatus();
}

async function copyPgn() {
  updatePgn();
  const text = $('pgn').value;
  try {
    await navigator.clipboard.writeText(text);
    flash('PGN copied');
  } catch {
    $('pgn').select();
    document.execCommand?.('copy');
    flash('PGN selected: copy it with Ctrl+C');
  }
}

function flash(text) {
  const note = $('note');
  note.textContent = text;
  note.hidden = false;
  clearTimeout(flash.timer);
  flash.timer = setTimeout(() => (note.hidden = true), 2000);
}

// ---- analysis ----

function analyse() {
  if (state.mode !== 'analysis') return;
  const chess = state.chess;
  state.lines = [];
  renderLines();
  if (chess.isGameOver()) {
    engine.stop();
    $('analysis-status').textContent = chess.isCheckmate() ? 'Checkmate' : 'Draw';
    return;
  }
  $('analysis-status').textContent = 'Thinking…';
  const turn = chess.turn();
  const multiPV = Number($('multipv').value);
  engine.stop();
  engine.setOption('UCI_LimitStrength', 'false');
  engine.setOption('MultiPV', multiPV);
  engine.setOption('Threads', AnalysisThreads);
  // The engine reports its lines one message at a time, line 1 first; a
  // report is shown whole, or a new first line could stand beside the last
  // report's second and show one move twice. A report with fewer lines than
  // asked for (fewer moves, or the tables kept fewer) is shown when the next
  // one starts or the search ends.
  const expected = Math.min(multiPV, chess.moves().length);
  let report = [];
  const show = () => {
    if (report.length === 0) return;
    state.lines = report;
    report = [];
    scheduleLines();
  };
  engine.search(positionCommand(chess), 'go infinite', {
    onInfo: (info) => {
      if (info.bound || info.multipv < 1 || info.multipv > multiPV) return;
      if (info.multipv === 1) show();
      report[info.multipv - 1] = { ...info, turn };
      if (report.filter(Boolean).length === expected) show();
    },
    onBest: show,
  });
}

function scheduleLines() {
  if (scheduleLines.pending) return;
  scheduleLines.pending = true;
  requestAnimationFrame(() => {
    scheduleLines.pending = false;
    renderLines();
  });
}

function sanLine(fen, pv, max = 12) {
  const copy = new Chess(fen);
  const out = [];
  for (const text of pv.slice(0, max)) {
    const before = copy.moveNumber();
    const white = copy.turn() === 'w';
    const m = applyUciMove(copy, text);
    if (!m) break;
    if (white) out.push(`${before}.`);
    else if (out.length === 0) out.push(`${before}...`);
    out.push(m.san);
  }
  return out.join(' ');
}

function renderLines() {
  const list = $('lines');
  list.textContent = '';
  const fen = state.chess.fen();
  const lines = state.lines.filter(Boolean);
  for (const info of lines) {
    const li = document.createElement('li');
    const score = document.createElement('span');
    score.className = 'score';
    score.textContent = scoreText(info, info.turn);
    const moves = document.createElement('span');
    moves.className = 'pv';
    moves.textContent = sanLine(fen, info.pv);
    li.append(score, moves);
    list.append(li);
  }
  const best = lines[0];
  if (best) {
    $('eval').textContent = scoreText(best, best.turn);
    $('depth').textContent = `depth ${best.depth ?? 0}${best.seldepth ? '/' + best.seldepth : ''}`;
    $('nps').textContent = best.nps ? `${Math.round(best.nps / 1000)} kN/s` : '';
    $('eval-bar-fill').style.height = `${(evalFraction(best, best.turn) * 100).toFixed(1)}%`;
    $('analysis-status').textContent = '';
  } else {
    $('eval').textContent = '–';
    $('depth').textContent = '';
    $('nps').textContent = '';
  }
}

function loadFen() {
  const fen = $('fen').value.trim();
  let chess;
  try {
    chess = new Chess(fen);
  } catch (e) {
    flash(`Not a valid FEN: ${e.message}`);
    return;
  }
  state.startFen = chess.fen();
  state.chess = chess;
  startAnalysis();
}

function loadPgn() {
  const chess = new Chess();
  try {
    chess.loadPgn($('pgn-input').value);
  } catch (e) {
    flash(`Not a valid PGN: ${e.message}`);
    return;
  }
  const headers = chess.getHeaders();
  state.startFen = headers.FEN && headers.SetUp === '1' ? headers.FEN : StartFen;
  state.chess = chess;
  startAnalysis();
}

function startAnalysis() {
  state.mode = 'analysis';
  state.result = null;
  state.thinking = false;
  stopClock();
  showMode();
  refreshBoard();
  $('fen').value = state.chess.fen();
  analyse();
}

function showMode() {
  const analysis = state.mode === 'analysis';
  document.body.dataset.mode = state.mode;
  $('tab-play').classList.toggle('active', !analysis);
  $('tab-analysis').classList.toggle('active', analysis);
  $('play-panel').hidden = analysis;
  $('analysis-panel').hidden = !analysis;
  $('eval-bar').hidden = !analysis;
  ground.redrawAll();
}

// ---- start ----

$('new-game').addEventListener('click', () => newGame());
$('undo').addEventListener('click', undo);
$('copy-pgn').addEventListener('click', copyPgn);
$('flip').addEventListener('click', () => ground.toggleOrientation());
$('strength').addEventListener('input', showStrength);
$('strength').addEventListener('change', showStrength);
// The game waits while its position is analysed, and goes on from where it
// was when the player comes back.
$('tab-play').addEventListener('click', () => {
  if (state.mode === 'play') return;
  engine.stop();
  const saved = state.savedGame;
  state.savedGame = null;
  if (!saved) {
    newGame();
    return;
  }
  Object.assign(state, saved, { mode: 'play', thinking: false });
  showMode();
  state.clock.running = state.result ? null : state.chess.turn();
  state.clock.since = performance.now();
  applyStrength();
  engine.setOption('MultiPV', 1);
  engine.setOption('Threads', 1);
  if (!state.result && state.chess.turn() !== state.human) engineMove();
  else {
    refreshBoard();
    showStatus();
  }
});
$('tab-analysis').addEventListener('click', () => {
  if (state.mode === 'analysis') return;
  state.savedGame = {
    chess: state.chess,
    startFen: state.startFen,
    result: state.result,
    reason: state.reason,
  };
  state.chess = gameCopy();
  startAnalysis();
});
$('load-fen').addEventListener('click', loadFen);
$('load-pgn').addEventListener('click', loadPgn);
$('multipv').addEventListener('change', analyse);
$('analysis-back').addEventListener('click', () => {
  state.chess.undo();
  refreshBoard();
  analyse();
});
$('analysis-stop').addEventListener('click', () => {
  engine.stop();
  $('analysis-status').textContent = 'Stopped';
});
$('analysis-go').addEventListener('click', analyse);
$('play-here').addEventListener('click', playFromHere);

setInterval(renderClocks, 100);
showStrength();

(async () => {
  // The engine's threads share memory, which browsers allow only in a
  // cross-origin isolated page.
  if (!window.crossOriginIsolated) {
    $('status').textContent =
      'The engine needs a cross-origin isolated page: serve it with the headers ' +
      'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp.';
    return;
  }
  $('status').textContent = 'Loading the engine…';
  const failure = await Promise.race([engine.start().then(() => null), engine.failed]);
  if (failure) {
    $('status').textContent = `The engine could not start: ${failure}`;
    return;
  }
  await engine.ready();
  state.engineReady = true;
  document.body.dataset.engine = 'ready';
  newGame();
})();

// For the browser tests and the console: the page's state, read only.
window.quill = {
  engine,
  fen: () => state.chess.fen(),
  state: () => ({
    mode: state.mode,
    human: state.human,
    result: state.result,
    reason: state.reason,
    thinking: state.thinking,
    moves: state.chess.history(),
    lastSearch: state.lastSearch,
    lines: state.lines.filter(Boolean).length,
    firstMoves: state.lines.filter(Boolean).map((info) => info.pv[0]),
  }),
};
