// Proof that Litestream's replica holds what the server acknowledged: the
// server (with --litestream) and `litestream replicate` run under a write
// load, both are killed with SIGKILL at once, and `litestream restore` makes
// a new file from the replica. The file must pass integrity_check and hold
// every client whose creation was answered at least 2 s before the kill.
// The live file, as the kill left it, must pass integrity_check too. When
// it does and only the restored copy fails it, the proof exits 3: a fault of
// Litestream's replica, not of the server (README, Replication).
//
// Usage: node deploy/litestream/proof.mjs CRM_BINARY LITESTREAM [LOAD_SECONDS]
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [binaryArg, litestreamArg, secondsArg] = process.argv.slice(2);
if (!binaryArg || !litestreamArg) {
  console.error('usage: node proof.mjs CRM_BINARY LITESTREAM [LOAD_SECONDS]');
  process.exit(2);
}
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const binary = path.resolve(binaryArg);
const litestream = path.resolve(litestreamArg);
const loadMs = Number(secondsArg || 10) * 1000;
const writers = 4;
const marginMs = 2000;
const startupMs = 30_000;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'crm-replication-'));
const db = path.join(dir, 'live.db');
const config = path.join(dir, 'litestream.yml');
fs.writeFileSync(config, `dbs:
  - path: ${db}
    replicas:
      - type: file
        path: ${path.join(dir, 'replica')}
        sync-interval: 1s
`);

// Starts a process and resolves once one of its output lines matches.
function start(command, args, ready, options = {}) {
  const proc = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  let output = '';
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  const matched = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${command}: not ready in time\n${output}`)),
      startupMs);
    const look = (chunk) => {
      output += chunk;
      const m = output.match(ready);
      if (m) { clearTimeout(timer); resolve(m); }
    };
    proc.stdout.setEncoding('utf8').on('data', look);
    proc.stderr.setEncoding('utf8').on('data', look);
    exited.then((code) => reject(new Error(`${command} exited (${code}) before it was ready\n${output}`)));
  });
  return { proc, exited, matched, output: () => output };
}

const sqlite = (file, sql) => execFileSync('sqlite3', [file, sql], { encoding: 'utf8' }).trim();

let server;
let replicator;
try {
  const began = performance.now();
  server = start(binary, ['--addr', '127.0.0.1:0', '--db', db, '--litestream'],
    /CRM server running on http:\/\/\S+?:(\d+)/, { cwd: repoRoot });
  const base = `http://127.0.0.1:${(await server.matched)[1]}`;
  replicator = start(litestream, ['replicate', '-config', config], /replicating to/);
  await replicator.matched;

  const signup = await fetch(`${base}/auth/signup`, {
    method: 'POST', redirect: 'manual',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: 'email=proof%40example.com&name=Proof&password=pw',
  });
  const cookie = (signup.headers.get('set-cookie') || '').split(';')[0];
  if (signup.status !== 302 || !cookie.startsWith('session=')) {
    throw new Error(`sign-up answered ${signup.status}`);
  }

  // Each writer creates clients one after another until the kill.
  const acked = [];
  let killed = false;
  const loadStart = performance.now();
  const write = async (w) => {
    for (let n = 0; !killed; n++) {
      const name = `w${w}-${n}`;
      try {
        const res = await fetch(`${base}/clients`, {
          method: 'POST',
          headers: { 'content-type': 'application/x-www-form-urlencoded', cookie },
          body: `name=${name}`,
        });
        await res.arrayBuffer();
        if (res.status !== 200) throw new Error(`create answered ${res.status}`);
        if (!killed) acked.push({ name, at: performance.now() });
      } catch (err) {
        if (!killed) throw err;
      }
    }
  };
  const load = Array.from({ length: writers }, (_, w) => write(w));
  await new Promise((resolve) => setTimeout(resolve, loadMs));

  const walBytes = fs.statSync(`${db}-wal`, { throwIfNoEntry: false })?.size ?? 0;
  const killAt = performance.now();
  killed = true;
  server.proc.kill('SIGKILL');
  replicator.proc.kill('SIGKILL');
  await Promise.all([server.exited, replicator.exited, ...load]);

  // A copy of the live file and its -wal, opened as the server would open
  // them after a crash.
  const live = path.join(dir, 'live');
  fs.mkdirSync(live);
  for (const f of ['live.db', 'live.db-wal']) {
    if (fs.existsSync(path.join(dir, f))) fs.copyFileSync(path.join(dir, f), path.join(live, f));
  }
  const liveIntegrity = sqlite(path.join(live, 'live.db'), 'PRAGMA integrity_check');
  const restored = path.join(dir, 'restored.db');
  const restoreStart = performance.now();
  execFileSync(litestream, ['restore', '-config', config, '-o', restored, db], { stdio: 'pipe' });
  const restoreMs = performance.now() - restoreStart;

  const integrity = sqlite(restored, 'PRAGMA integrity_check');
  const names = new Set(sqlite(restored, 'SELECT name FROM clients').split('\n'));
  const due = acked.filter((a) => a.at <= killAt - marginMs);
  const missing = due.filter((a) => !names.has(a.name));
  const lateKept = acked.filter((a) => a.at > killAt - marginMs && names.has(a.name)).length;

  console.log(`load ${((killAt - loadStart) / 1000).toFixed(1)} s, ${writers} writers: ` +
    `${acked.length} creations answered (${(acked.length / ((killAt - loadStart) / 1000)).toFixed(0)}/s)`);
  console.log(`-wal file at the kill: ${walBytes} bytes (checkpoints left to Litestream)`);
  console.log(`live file: integrity_check: ${liveIntegrity}`);
  console.log(`restore: ${restoreMs.toFixed(0)} ms, integrity_check: ${integrity}`);
  console.log(`answered >= 2 s before the kill: ${due.length}, restored ${due.length - missing.length}, ` +
    `missing ${missing.length}; answered in the last 2 s and restored anyway: ${lateKept}` +
    ` of ${acked.length - due.length}`);
  console.log(`total ${((performance.now() - began) / 1000).toFixed(1)} s`);
  if (liveIntegrity !== 'ok') throw new Error('the live file is damaged');
  if (integrity !== 'ok' && missing.length === 0 && due.length > 0) {
    console.error('FAIL replication proof: the restored copy is damaged while the live file is intact');
    process.exitCode = 3;
  } else if (integrity !== 'ok' || missing.length > 0 || due.length === 0) {
    if (missing.length) console.error(`missing: ${missing.slice(0, 10).map((a) => a.name).join(', ')}`);
    throw new Error('the restored file does not hold what was acknowledged');
  } else {
    console.log('PASS replication proof');
  }
} catch (err) {
  console.error(`FAIL replication proof: ${err.stack || err}`);
  if (server) console.error(`--- server output (tail) ---\n${server.output().slice(-4000)}`);
  if (replicator) console.error(`--- litestream output (tail) ---\n${replicator.output().slice(-4000)}`);
  process.exitCode = 1;
} finally {
  for (const p of [server?.proc, replicator?.proc]) {
    if (p && p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
  }
  fs.rmSync(dir, { recursive: true, force: true });
}
