// Put before quill4.js and quill4-st.js. Under Node.js the engine's files
// are found beside the script, whatever the working directory: the book
// (web/engine/book.js) and the wasm binary, read here because this
// Emscripten would fetch() it by a file path, which the fetch() of Node.js
// 18 and later does not take.
var Module = typeof Module != 'undefined' ? Module : {};
if (typeof process == 'object' && typeof process.versions == 'object' &&
    typeof process.versions.node == 'string' && !Module['ENVIRONMENT_IS_PTHREAD']) {
  Module['locateFile'] = function (file) {
    return require('path').join(__dirname, file);
  };
  // quill4.js reads quill4.wasm, quill4-st.js quill4-st.wasm.
  var wasmName = require('path').basename(__filename, '.js') + '.wasm';
  Module['wasmBinary'] = require('fs').readFileSync(Module['locateFile'](wasmName));
}
