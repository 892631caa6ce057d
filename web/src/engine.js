// The engine in its web worker: UCI lines out, one message per output line
// back. Searches are queued in the order they were started: "stop" ends the
// running one, whose output is then dropped, and every search's lines go to
// the callbacks of the search they belong to (the engine answers commands
// in order, so a search's "bestmove" comes before the next one's lines).
export class Engine {
  constructor(url) {
    this.worker = new Worker(url);
    this.listeners = new Set();
    this.searches = [];
    this.sent = [];
    this.options = new Map();
    this.worker.onmessage = (e) => this.receive(String(e.data));
    this.failed = new Promise((resolve) => {
      this.worker.onerror = (e) => resolve(e.message || 'the engine did not load');
    });
  }

  send(line) {
    this.sent.push(line);
    this.worker.postMessage(line);
  }

  // Resolves with the first output line that passes `test`.
  waitFor(test) {
    return new Promise((resolve) => {
      const listener = (line) => {
        if (!test(line)) return;
        this.listeners.delete(listener);
        resolve(line);
      };
      this.listeners.add(listener);
    });
  }

  async start() {
    const ok = this.waitFor((line) => line === 'uciok');
    this.send('uci');
    await ok;
  }

  async ready() {
    const ok = this.waitFor((line) => line === 'readyok');
    this.send('isready');
    await ok;
  }

  // An option is sent only when its value changes: some (Hash, Threads)
  // cost the engine a moment each time they are set.
  setOption(name, value) {
    if (this.options.get(name) === String(value)) return;
    this.options.set(name, String(value));
    this.send(`setoption name ${name} value ${value}`);
  }

  // Calls `listener` with every output line from now on.
  listen(listener) {
    this.listeners.add(listener);
  }

  // Starts a search: `position` is the line that sets the position, `go`
  // the go command; onInfo gets every parsed info line with a score, onBest
  // the best move (a UCI move text, or null when there is none).
  search(position, go, { onInfo = () => {}, onBest = () => {} } = {}) {
    this.stop();
    const search = { onInfo, onBest, cancelled: false };
    this.searches.push(search);
    this.send(position);
    this.send(go);
    return search;
  }

  // Ends the running search without caring for its result.
  stop() {
    const running = this.searches.filter((s) => !s.cancelled);
    if (running.length === 0) return;
    for (const s of running) s.cancelled = true;
    this.send('stop');
  }

  get busy() {
    return this.searches.some((s) => !s.cancelled);
  }

  receive(line) {
    for (const listener of [...this.listeners]) listener(line);
    const current = this.searches[0];
    if (line.startsWith('bestmove')) {
      this.searches.shift();
      if (current && !current.cancelled) {
        const move = line.split(/\s+/)[1];
        current.onBest(move && move !== '(none)' && move !== '0000' ? move : null);
      }
    } else if (line.startsWith('info ') && current && !current.cancelled) {
      const info = parseInfo(line);
      if (info) current.onInfo(info);
    }
  }
}

// The fields of an info line that carries a score and a line of moves.
export function parseInfo(line) {
  const words = line.split(/\s+/);
  const info = { multipv: 1, pv: [] };
  for (let i = 1; i < words.length; ++i) {
    const w = words[i];
    if (w === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    }
    if (w === 'score') {
      info.scoreKind = words[++i];
      info.score = Number(words[++i]);
      if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.bound = words[++i];
    } else if (['depth', 'seldepth', 'time', 'nodes', 'nps', 'multipv', 'hashfull'].includes(w)) {
      info[w] = Number(words[++i]);
    }
  }
  return info.scoreKind !== undefined && info.pv.length > 0 ? info : null;
}
