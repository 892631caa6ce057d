// Makes the npm package of the WebAssembly engines: stages web/engine's
// package.json, README.md and node.js with the engine files of the build
// folder (../build-web by default, or the first argument) and the licence
// in BUILD/npm, and runs "npm pack" there. Prints the tarball's path. The
// package's version is the engine's, from cmake/project.mk (npm wants three
// parts: 0.38 is packed as 0.38.0).
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] ?? join(here, '..', 'build-web'));
const stage = join(build, 'npm');
rmSync(stage, { recursive: true, force: true });
mkdirSync(stage, { recursive: true });
const manifest = JSON.parse(readFileSync(join(here, 'engine', 'package.json'), 'utf8'));
const sources = { 'package.json': join(here, 'engine'), 'README.md': join(here, 'engine'), 'node.js': join(here, 'engine'), LICENSE: join(here, '..') };
const declared = /^VERSION := *(\S+)/m.exec(readFileSync(join(here, '..', 'cmake', 'project.mk'), 'utf8'));
if (!declared) {
  console.error('pack.mjs: no VERSION in cmake/project.mk');
  process.exit(1);
}
const parts = declared[1].split('.');
while (parts.length < 3) parts.push('0');
const { name: packageName, ...rest } = manifest;
const staged = { name: packageName, version: parts.join('.'), ...rest };
writeFileSync(join(stage, 'package.json'), JSON.stringify(staged, null, 2) + '\n');
const missing = [];
for (const file of manifest.files) {
  const from = join(sources[file] ?? build, file);
  if (existsSync(from)) copyFileSync(from, join(stage, file));
  else missing.push(from);
}
if (missing.length) {
  console.error(`pack.mjs: missing ${missing.join(', ')}: build the engines first`);
  process.exit(1);
}
const name = execFileSync('npm', ['pack', '--pack-destination', build, '--loglevel=error'], { cwd: stage, encoding: 'utf8' })
  .trim()
  .split('\n')
  .pop();
console.log(join(build, name));
