// The engine's host side, appended to quill4.js: where its command lines
// come from and where its output lines go. In a web worker every message is
// a command line and every output line is posted back as one message (a
// string without its line feed); under Node.js standard input and output
// carry the lines, as for the native engine. Lines go to a queue that the
// engine's command thread takes them from (main() runs on a thread of its
// own), so this thread never waits and output flows while a search runs.
// The single-threaded engine (quill4-st.js) has no threads of its own: its
// command loop waits in the event loop, woken by Module.quillWake when a line
// comes.
if (typeof ENVIRONMENT_IS_PTHREAD == 'undefined' || !ENVIRONMENT_IS_PTHREAD) {
  (function () {
    var ready = false;
    var ended = false;
    var waiting = []; // lines that came before the runtime was ready; null: end of input

    // The line goes through the heap, not the stack: a line may be long.
    function deliver(line) {
      if (line === null) {
        Module['_quill_end_input']();
        return;
      }
      var size = lengthBytesUTF8(line);
      var text = Module['_malloc'](size + 1);
      if (!text) return;
      stringToUTF8(line, text, size + 1);
      Module['_quill_command'](text, size);
      Module['_free'](text);
    }
    function take(line) {
      if (ended) return;
      if (line === null) ended = true;
      if (ready) deliver(line);
      else waiting.push(line);
      if (ready && Module['quillWake']) Module['quillWake']();
    }
    // LF, CR LF and a lone CR all end a line, as for the native engine.
    var LineEnd = /\r\n|\r|\n/;
    // A message may hold several lines (a pasted block), or end in a line end.
    function takeText(text) {
      var lines = String(text).split(LineEnd);
      if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
      for (var i = 0; i < lines.length; ++i) take(lines[i]);
    }

    var previousInit = Module['onRuntimeInitialized'];
    Module['onRuntimeInitialized'] = function () {
      if (previousInit) previousInit();
      ready = true;
      waiting.forEach(deliver);
      waiting = [];
    };

    if (ENVIRONMENT_IS_NODE) {
      var fs = require('fs');
      var pause = new Int32Array(new SharedArrayBuffer(4));
      // Written at once, not through a stream that buffers while we run. A
      // pipe that is full takes the rest a moment later; an interface that
      // closed our output ends the engine as "quit" would (the native engine
      // ends so too, instead of searching on unheard).
      out = function (text) {
        var data = Buffer.from(text + '\n');
        var done = 0;
        while (done < data.length) {
          try {
            done += fs.writeSync(1, data, done, data.length - done);
          } catch (e) {
            if (e.code !== 'EAGAIN') process.exit(0);
            Atomics.wait(pause, 0, 0, 1);
          }
        }
      };
      // A line goes to the engine as soon as its end arrives; the LF of a CR
      // LF pair split between two chunks is skipped in the second.
      var partial = '';
      var afterCr = false;
      process.stdin.setEncoding('utf8');
      process.stdin.on('data', function (chunk) {
        if (afterCr && chunk[0] === '\n') chunk = chunk.slice(1);
        afterCr = chunk !== '' && chunk[chunk.length - 1] === '\r';
        var lines = (partial + chunk).split(LineEnd);
        partial = lines.pop();
        lines.forEach(take);
      });
      process.stdin.on('end', function () {
        if (partial !== '') take(partial);
        partial = '';
        take(null);
      });
    } else if (ENVIRONMENT_IS_WORKER) {
      out = function (text) {
        postMessage(text);
      };
      self.onmessage = function (e) {
        takeText(e.data);
      };
      // After "quit" the worker ends, as the native process does.
      var previousExit = Module['onExit'];
      Module['onExit'] = function (status) {
        if (previousExit) previousExit(status);
        ended = true;
        self.close();
      };
    }
  })();
}
