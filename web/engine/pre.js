// Prepended to quill4.js. Node.js has fetch() since version 18, and this
// Emscripten then fetches the wasm file as a browser would, by a file path
// that fetch() does not take: under Node.js the binary is read here instead.
if (typeof process == 'object' && typeof process.versions == 'object' &&
    typeof process.versions.node == 'string' && !Module['ENVIRONMENT_IS_PTHREAD'] &&
    !Module['wasmBinary']) {
  Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'quill4.wasm'));
}
