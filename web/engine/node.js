// Quill under Node.js: the engine runs as a child process (node on
// quill4.js or quill4-st.js) and speaks UCI through its standard input and
// output, one line at a time.
//
//   const { start } = require('quill4');
//   const engine = start();                  // { threads: false }: single-threaded
//   engine.onLine((line) => console.log(line));
//   engine.send('uci');
'use strict';
const { spawn } = require('child_process');
const path = require('path');

// The engines' scripts, for interfaces that start an engine by its path.
const scripts = {
  threaded: path.join(__dirname, 'quill4.js'),
  single: path.join(__dirname, 'quill4-st.js'),
};

function start({ threads = true } = {}) {
  const child = spawn(process.execPath, [threads ? scripts.threaded : scripts.single], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const listeners = new Set();
  let partial = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    const lines = (partial + chunk).split('\n');
    partial = lines.pop();
    for (const line of lines) for (const listener of listeners) listener(line);
  });
  return {
    process: child,
    // One UCI command line, without its line feed.
    send(line) {
      if (child.stdin.writable) child.stdin.write(line + '\n');
    },
    // Calls `listener` with every output line.
    onLine(listener) {
      listeners.add(listener);
    },
    // Resolves with the exit code once the engine has ended ("quit").
    quit() {
      return new Promise((resolve) => {
        if (child.exitCode !== null) return resolve(child.exitCode);
        child.once('exit', (code) => resolve(code));
        this.send('quit');
      });
    },
  };
}

module.exports = { start, scripts };
