// Puts htmx's minified build at DEST, taken from its npm package, and checks
// it against the integrity value the pages send, so that the server never
// serves bytes a browser would refuse. A file already at DEST is checked the
// same way and kept, which keeps later builds off the network.
//
// Usage: node fetch_htmx.mjs VERSION PAGE_HEADER DEST
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [version, header, dest] = process.argv.slice(2);
if (!dest) {
  console.error('usage: node fetch_htmx.mjs VERSION PAGE_HEADER DEST');
  process.exit(2);
}

// The value the script element carries, read where the pages get it.
const integrity = fs.readFileSync(header, 'utf8').match(/integrity=\\"(sha384-[A-Za-z0-9+/=]+)\\"/)?.[1];
if (!integrity) {
  console.error(`no sha384 integrity value in ${header}`);
  process.exit(1);
}

const digest = (bytes) => 'sha384-' + createHash('sha384').update(bytes).digest('base64');

if (fs.existsSync(dest)) {
  const found = digest(fs.readFileSync(dest));
  if (found === integrity) process.exit(0);
  console.error(`${dest} has ${found}, not ${integrity}: fetching it again`);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'htmx-'));
try {
  const tarball = execFileSync('npm', ['pack', `htmx.org@${version}`, '--silent',
    '--pack-destination', work], { encoding: 'utf8' }).trim().split('\n').pop();
  execFileSync('tar', ['-xzf', path.join(work, tarball), '-C', work, 'package/dist/htmx.min.js']);
  const bytes = fs.readFileSync(path.join(work, 'package', 'dist', 'htmx.min.js'));
  const found = digest(bytes);
  if (found !== integrity) {
    console.error(`htmx.org@${version} dist/htmx.min.js has ${found}, the pages expect ${integrity}`);
    process.exit(1);
  }
  fs.mkdirSync(path.dirname(dest), { recursive: true });
  fs.writeFileSync(`${dest}.part`, bytes);
  fs.renameSync(`${dest}.part`, dest);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
