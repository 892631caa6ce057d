// The page: a game against Quill, or analysis of any position.
import { Chessground } from 'chessground';
import { Chess, validateFen } from 'chess.js';
import { Engine } from './engine.js';

const $ = (id) => document.getElementById(id);
const StartFen = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const FullStrength = 2500;

// Hash for analysis: 64 MB, more where the device says it has the memory.
const AnalysisHashMb = (navigator.deviceMemory ?? 4) >= 4 ? 128 : 64;
// Quill accepts a draw when it stands worse than this (centipawns, for
// itself), or when a long game is level.
const DrawAcceptCp = -50;

// The threaded engine where the page is cross-origin isolated (its threads
// share memory), the single-threaded one elsewhere.
const Isolated = Boolean(window.crossOriginIsolated);
const EngineUrl = Isolated ? 'engine/quill4.js' : 'engine/quill4-st.js';
// Analysis uses the processor's cores (one left for the page) where the
// engine has threads; games use one thread, as the strength levels were
// measured with.
const AnalysisThreads = Isolated ? Math.max(1, Math.min((navigator.hardwareConcurrency || 2) - 1, 8)) : 1;
const engine = new Engine(EngineUrl);
// What a visit without the network needs of that engine (sw.js serves it
// from the store "quill-files"); the other engine is never fetched.
const EngineFiles = Isolated
  ? ['engine/quill4.js', 'engine/quill4.wasm', 'engine/quill4.worker.js', 'engine/quill2015.cb.head']
  : ['engine/quill4-st.js', 'engine/quill4-st.wasm', 'engine/quill2015.cb.head'];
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
  orientation: 'w', // the colour at the bottom of the board
  line: [], // analysis: the moves of the game or line being looked at
  cursor: 0, // analysis: how many of them are played on the board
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
  const analysis = state.mode === 'analysis';
  const list = $(analysis ? 'analysis-moves' : 'moves');
  list.textContent = '';
  const history = analysis ? state.line : state.chess.history({ verbose: true });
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
    if (analysis) {
      san.dataset.ply = i + 1;
      if (i + 1 === state.cursor) san.classList.add('current');
    }
    row.append(san);
    if (!white) number += 1;
  });
  if (state.result && !analysis) {
    const li = document.createElement('li');
    li.className = 'result';
    li.textContent = state.result;
    list.append(li);
  }
  const current = list.querySelector('.current');
  if (current) current.scrollIntoView({ block: 'nearest' });
  else if (!analysis || state.cursor === 0) list.scrollTop = analysis ? 0 : list.scrollHeight;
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
    // The line's next move steps forward; another move starts a new line
    // from here.
    const next = state.line[state.cursor];
    if (!next || next.san !== move.san) state.line = [...state.line.slice(0, state.cursor), move];
    state.cursor += 1;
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
  const bottom = state.orientation;
  const top = bottom === 'w' ? 'b' : 'w';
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

function gameInProgress() {
  return state.mode === 'play' && state.engineReady && !state.result && state.chess.history().length > 0;
}

function resign() {
  if (!gameInProgress()) return;
  endGame(state.human === 'w' ? '0-1' : '1-0', 'You resigned');
}

// Quill takes a draw when it stands clearly worse, or when a long game is
// level; otherwise it plays on.
function offerDraw() {
  if (!gameInProgress()) return;
  const score = state.lastSearch?.score;
  const plies = state.chess.history().length;
  const accept = score != null && (score <= DrawAcceptCp || (Math.abs(score) <= 10 && plies >= 60));
  if (accept) endGame('1/2-1/2', 'Draw agreed');
  else flash('Quill declines the draw');
}

function showPlayButtons() {
  const inGame = gameInProgress();
  $('resign').disabled = !inGame;
  $('offer-draw').disabled = !inGame;
  $('new-game').disabled = !state.engineReady;
  $('undo').disabled = !state.engineReady;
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
  showPlayButtons();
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
        // Quill's own view of the position: centipawns, mates as large ones.
        score: last ? (last.scoreKind === 'mate' ? Math.sign(last.score) * 100000 : last.score) : null,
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
  // No game starts that the engine could not play.
  if (!state.engineReady) return;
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
  $('tc-note').hidden = true;
  const tc = readTimeControl();
  state.timeControl = tc;
  // The clocks start with the first move, as on chess sites.
  state.clock = { w: tc.base, b: tc.base, inc: tc.inc, running: null, since: performance.now() };
  state.orientation = state.human;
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
  if (state.mode !== 'play') return;
  engine.stop();
  state.thinking = false;
  // The stats line told of a move that is no longer in the game.
  state.lastSearch = null;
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
  if (!state.engineReady) return;
  $('analysis-status').textContent = 'Thinking…';
  const turn = chess.turn();
  const multiPV = Number($('multipv').value);
  engine.stop();
  engine.setOption('UCI_LimitStrength', 'false');
  engine.setOption('MultiPV', multiPV);
  engine.setOption('Threads', AnalysisThreads);
  engine.setOption('Hash', AnalysisHashMb);
  // The engine reports its lines one message at a time, line 1 first; a
  // report is shown whole, or a new first line could stand beside the last
  // report's second and show one move twice. A report with fewer lines than
  // asked for (fewer moves, or the tables kept fewer) is shown when the next
  // one starts or the search ends.
  const expected = Math.min(multiPV, chess.moves().length);
  const fen = chess.fen();
  let report = [];
  // A report can still name one move twice: a line whose first report was a
  // bound (not shown) leaves the lines after it to complete the last report.
  // The first line with a move stands; the others and holes are dropped.
  const show = () => {
    if (report.length === 0) return;
    const moves = new Set();
    state.lines = report.filter((line) => line && !moves.has(line.pv[0]) && moves.add(line.pv[0]));
    report = [];
    scheduleLines();
  };
  engine.search(positionCommand(chess), 'go infinite', {
    onInfo: (info) => {
      if (info.multipv < 1 || info.multipv > multiPV) return;
      // A line that is not legal here belongs to an earlier position.
      if (!legalLine(fen, info.pv)) return;
      // Line 1 starts a report, a bound one too (it is not shown).
      if (info.multipv === 1) show();
      if (info.bound) return;
      report[info.multipv - 1] = { ...info, turn };
      if (report.filter(Boolean).length === expected) show();
    },
    onBest: (move) => {
      show();
      // A search of a position with moves ends with one: "0000" means the
      // engine had no position to search.
      if (!move && !chess.isGameOver()) positionRejected();
    },
  });
}

// The engine refused the position: analysis must not wait for it.
function positionRejected() {
  if (state.mode !== 'analysis') return;
  engine.stop();
  state.lines = [];
  renderLines();
  $('analysis-status').textContent = 'No analysis';
  showError('fen-error', 'Quill cannot analyse this position: it is not one that can arise in a game.');
}

function scheduleLines() {
  if (scheduleLines.pending) return;
  scheduleLines.pending = true;
  requestAnimationFrame(() => {
    scheduleLines.pending = false;
    renderLines();
  });
}

// Every move of the line can be played in turn from the position.
function legalLine(fen, pv) {
  const copy = new Chess(fen);
  return pv.every((text) => applyUciMove(copy, text));
}

// The whole line in SAN with move numbers; it wraps in the list.
function sanLine(fen, pv) {
  const copy = new Chess(fen);
  const out = [];
  for (const text of pv) {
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
    // A mate found is what matters, not how many iterations it took.
    if (best.scoreKind === 'mate') {
      const winner = (best.score > 0) === (best.turn === 'w') ? 'White' : 'Black';
      $('depth').textContent = `${winner} mates in ${Math.abs(best.score)}`;
    } else {
      $('depth').textContent = `depth ${best.depth ?? 0}${best.seldepth ? '/' + best.seldepth : ''}`;
    }
    $('nps').textContent = best.nps ? `${Math.round(best.nps / 1000)} kN/s` : '';
    $('eval-bar-fill').style.height = `${(evalFraction(best, best.turn) * 100).toFixed(1)}%`;
    $('analysis-status').textContent = '';
  } else {
    $('eval').textContent = '–';
    $('depth').textContent = '';
    $('nps').textContent = '';
  }
}

// An error stays beside the field it is about until the field changes or a
// load succeeds.
function showError(id, text) {
  $(id).textContent = text;
  $(id).hidden = false;
}

function clearErrors() {
  $('fen-error').hidden = true;
  $('pgn-error').hidden = true;
}

// What is wrong with a FEN, in a player's words; null when it is a position
// Quill can analyse.
const FenProblems = [
  [/six space-delimited/, 'A FEN has six parts: the pieces, the side to move, castling, en passant and two move counters.'],
  [/move number|half move/, 'The move counters at the end must be whole numbers.'],
  [/en-passant/, 'The en passant square does not fit the position.'],
  [/castling/, 'The castling part must be "-" or letters from KQkq.'],
  [/side-to-move/, 'The side to move must be "w" or "b".'],
  [/8 '\/'-delimited|too many squares|consecutive number/, 'The pieces must fill eight ranks of eight squares.'],
  [/invalid piece/, 'Pieces are the letters KQRBNP (White) and kqrbnp (Black).'],
  [/missing (\w+) king/, (m) => `The ${m[1] === 'white' ? 'White' : 'Black'} king is missing.`],
  [/too many (\w+) kings/, (m) => `${m[1] === 'white' ? 'White' : 'Black'} has more than one king.`],
  [/pawns are on the edge/, 'A pawn cannot stand on the first or the last rank.'],
];

function fenProblem(fen) {
  const check = validateFen(fen);
  if (!check.ok) {
    for (const [pattern, text] of FenProblems) {
      const m = pattern.exec(check.error);
      if (m) return typeof text === 'function' ? text(m) : text;
    }
    return 'This is not a FEN position.';
  }
  const chess = new Chess(fen);
  // The side that has just moved cannot have left its king in check.
  const other = chess.turn() === 'w' ? 'b' : 'w';
  const [king] = chess.findPiece({ type: 'k', color: other });
  if (king && chess.isAttacked(king, chess.turn()))
    return `${other === 'w' ? 'White' : 'Black'} is in check but it is ${chess.turn() === 'w' ? "White's" : "Black's"} move: that cannot happen in a game.`;
  return null;
}

// A FEN of four parts (as some sites copy it) gets the move counters.
function completeFen(text) {
  const fields = text.trim().split(/\s+/);
  if (fields.length === 4) fields.push('0', '1');
  return fields.join(' ');
}

function loadFen() {
  const fen = completeFen($('fen').value);
  const problem = fenProblem(fen);
  if (problem) {
    showError('fen-error', problem);
    return;
  }
  const chess = new Chess(fen);
  state.startFen = chess.fen();
  state.chess = chess;
  startAnalysis();
}

// Why a pasted game could not be read: the first move that is not legal,
// found by playing the moves of the text one by one.
function pgnProblem(text) {
  let body = text.replace(/^\s*\[[^\]]*\]\s*$/gm, ' ');
  const fen = /\[FEN\s+"([^"]*)"\]/.exec(text)?.[1];
  if (fen && fenProblem(completeFen(fen))) return `The game's starting position (FEN tag) is not legal: ${fenProblem(completeFen(fen))}`;
  body = body.replace(/\{[^}]*\}/g, ' ').replace(/;[^\n]*/g, ' ');
  while (/\([^()]*\)/.test(body)) body = body.replace(/\([^()]*\)/g, ' ');
  const chess = new Chess(fen ? completeFen(fen) : undefined);
  for (const token of body.split(/\s+/)) {
    const san = token.replace(/^\d+\.+/, '');
    if (!san || /^(1-0|0-1|1\/2-1\/2|\*)$/.test(san) || /^\$\d+$/.test(san) || /^\d+\.*$/.test(san)) continue;
    const number = `${chess.moveNumber()}${chess.turn() === 'w' ? '.' : '...'}`;
    try {
      chess.move(san.replace(/[!?]+$/, ''));
    } catch {
      return `Move ${number} ${san} is not a legal move there.`;
    }
  }
  return 'This text is not a game in PGN.';
}

function loadPgn() {
  const chess = new Chess();
  const text = $('pgn-input').value;
  try {
    chess.loadPgn(text);
  } catch {
    showError('pgn-error', pgnProblem(text));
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
  state.line = state.chess.history({ verbose: true });
  state.cursor = state.line.length;
  clearErrors();
  stopClock();
  showMode();
  refreshBoard();
  $('fen').value = state.chess.fen();
  analyse();
}

// Puts the board at the line's `ply`-th move (0: its start) and analyses there.
function goToPly(ply) {
  if (state.mode !== 'analysis') return;
  const target = Math.max(0, Math.min(ply, state.line.length));
  if (target === state.cursor) return;
  const chess = new Chess(state.startFen);
  for (const m of state.line.slice(0, target)) chess.move(m.san);
  state.chess = chess;
  state.cursor = target;
  refreshBoard();
  $('fen').value = chess.fen();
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
$('flip').addEventListener('click', () => {
  // The names and clocks turn with the board.
  state.orientation = state.orientation === 'w' ? 'b' : 'w';
  ground.set({ orientation: colorName(state.orientation) });
  renderClocks();
});
$('resign').addEventListener('click', resign);
$('offer-draw').addEventListener('click', offerDraw);
// A game keeps the clock it started with.
$('time-control').addEventListener('change', () => {
  const note = $('tc-note');
  note.hidden = !gameInProgress();
  note.textContent = 'The new time control starts with the next game: press New game.';
});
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
$('nav-start').addEventListener('click', () => goToPly(0));
$('nav-back').addEventListener('click', () => goToPly(state.cursor - 1));
$('nav-forward').addEventListener('click', () => goToPly(state.cursor + 1));
$('nav-end').addEventListener('click', () => goToPly(state.line.length));
$('analysis-moves').addEventListener('click', (e) => {
  const ply = e.target.closest('.san')?.dataset.ply;
  if (ply) goToPly(Number(ply));
});
// The arrow keys step through the line, Home and End (and up and down) go
// to its ends; not while the player types in a field.
const NavKeys = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -Infinity, Home: -Infinity, ArrowDown: Infinity, End: Infinity };
document.addEventListener('keydown', (e) => {
  if (state.mode !== 'analysis' || !(e.key in NavKeys) || e.altKey || e.ctrlKey || e.metaKey) return;
  if (e.target.closest?.('input, textarea, select')) return;
  e.preventDefault();
  const step = NavKeys[e.key];
  goToPly(Math.abs(step) === Infinity ? (step > 0 ? state.line.length : 0) : state.cursor + step);
});
$('fen').addEventListener('input', () => ($('fen-error').hidden = true));
$('pgn-input').addEventListener('input', () => ($('pgn-error').hidden = true));
engine.listen((line) => {
  if (line === 'info string no valid position') positionRejected();
});
$('analysis-stop').addEventListener('click', () => {
  engine.stop();
  $('analysis-status').textContent = 'Stopped';
});
$('analysis-go').addEventListener('click', analyse);
$('play-here').addEventListener('click', playFromHere);

setInterval(renderClocks, 100);
showStrength();

showPlayButtons();
// A second visit starts without the network (sw.js).
navigator.serviceWorker?.register('sw.js').catch(() => {});

(async () => {
  $('status').textContent = 'Loading the engine…';
  // A site that cannot give the page its engine cannot offer games.
  const failure = await Promise.race([engine.start().then(() => null), engine.failed]);
  if (failure) {
    $('status').textContent =
      'Quill cannot run on this site: the web server does not offer what the engine needs ' +
      '(its files, or the security settings its threads use). Games and analysis are unavailable here.';
    $('status').dataset.error = failure;
    return;
  }
  $('engine-kind').textContent = Isolated ? '' : '1 thread';
  globalThis.caches?.open('quill-files').then((store) => store.addAll(EngineFiles)).catch(() => {});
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
    engine: EngineUrl,
    human: state.human,
    result: state.result,
    reason: state.reason,
    thinking: state.thinking,
    moves: state.chess.history(),
    line: state.line.map((m) => m.san),
    cursor: state.cursor,
    orientation: state.orientation,
    lastSearch: state.lastSearch,
    lines: state.lines.filter(Boolean).length,
    firstMoves: state.lines.filter(Boolean).map((info) => info.pv[0]),
    lineDepths: state.lines.filter(Boolean).map((info) => info.depth),
  }),
};
