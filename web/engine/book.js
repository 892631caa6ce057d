// The opening book, quill2015.cb beside the engine's script, read when the
// engine first needs it. At start only its head (the header and the filter,
// quill2015.cb.head, 64 KB) is fetched: the engine opens the book with it
// and answers "uciok" without waiting for the rest. The first look-up of a
// move starts the download of the whole book and finds nothing meanwhile
// (the engine searches that move, as beyond the book's end); later look-ups
// read the book. Under
// Node.js the book is read from its file at start. quillBookBytes (the
// book's size) comes before this from the build.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  if (typeof ENVIRONMENT_IS_PTHREAD != 'undefined' && ENVIRONMENT_IS_PTHREAD) return;
  var name = 'quill2015.cb';
  if (ENVIRONMENT_IS_NODE) {
    try {
      FS.writeFile('/' + name, require('fs').readFileSync(locateFile(name)));
    } catch (e) {
      // No book beside the script: the engine says so and plays without.
    }
    return;
  }
  addRunDependency('book head');
  fetch(locateFile(name + '.head'))
    .then(function (response) {
      if (!response.ok) throw new Error(response.status);
      return response.arrayBuffer();
    })
    .then(function (head) {
      makeBookFile(name, new Uint8Array(head));
    })
    .catch(function () {})
    .then(function () {
      removeRunDependency('book head');
    });

  function makeBookFile(name, head) {
    var whole = null;
    var loading = false;
    var node = FS.createFile('/', name, {}, true, false);
    node.contents = null;
    Object.defineProperties(node, {
      usedBytes: {
        get: function () {
          return quillBookBytes;
        },
      },
    });
    var ops = {};
    Object.keys(node.stream_ops).forEach(function (key) {
      ops[key] = node.stream_ops[key];
    });
    // The C library reads ahead past what was asked for: a read that goes
    // on from the head's end in the same call (the filter's read at open)
    // is that, and starts no download.
    var headJustRead = false;
    ops.read = function (stream, buffer, offset, length, position) {
      var size = Math.max(0, Math.min(quillBookBytes - position, length));
      if (whole) {
        buffer.set(whole.subarray(position, position + size), offset);
        return size;
      }
      if (position < head.length) {
        size = Math.min(size, head.length - position);
        buffer.set(head.subarray(position, position + size), offset);
        if (position + size === head.length) {
          headJustRead = true;
          Promise.resolve().then(function () {
            headJustRead = false;
          });
        }
        return size;
      }
      if (!headJustRead && !loading) {
        loading = true;
        fetch(locateFile(name))
          .then(function (response) {
            if (!response.ok) throw new Error(response.status);
            return response.arrayBuffer();
          })
          .then(function (data) {
            whole = new Uint8Array(data);
          })
          .catch(function () {
            // Tried again at the next look-up.
            loading = false;
          });
      }
      // Not here yet: the look-up finds the end of the file.
      return 0;
    };
    node.stream_ops = ops;
  }
});
