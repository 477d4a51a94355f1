// What every browser test shares: a fresh server on a free loopback port with
// its own database, headless Chromium that may reach nothing but that server,
// and the report of what went wrong when a step fails.
//
// The pages load htmx from the server itself with an integrity hash, so the
// SRI check in Chromium runs against the bytes the server embeds.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const e2eDir = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(e2eDir, '..');
export const screenshotDir = path.join(e2eDir, 'screenshots');
const htmxPath = '/static/htmx-1.9.10.min.js';
const chromiumPath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const STARTUP_TIMEOUT_MS = 30_000;
const STEP_TIMEOUT_MS = 10_000;
const KEEP_OUTPUT_BYTES = 64 * 1024;

const SANITIZER_REPORT = /ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer/;

export function pass(step) {
  console.log(`PASS ${step}`);
}

// Keeps the tail of a stream so a failure report can show what the server said.
class Tail {
  constructor(limit) { this.limit = limit; this.text = ''; }
  push(chunk) {
    this.text += chunk;
    if (this.text.length > this.limit) this.text = this.text.slice(-this.limit);
  }
}

// Starts the server and resolves with its port once it prints the start-up line.
function startServer(binary, dbPath) {
  const proc = spawn(binary, ['--addr', '127.0.0.1:0', '--db', dbPath], {
    cwd: repoRoot,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const stdout = new Tail(KEEP_OUTPUT_BYTES);
  const stderr = new Tail(KEEP_OUTPUT_BYTES);
  proc.stdout.setEncoding('utf8');
  proc.stderr.setEncoding('utf8');
  proc.stderr.on('data', (d) => stderr.push(d));

  const exited = new Promise((resolve) => {
    proc.on('exit', (code, signal) => resolve({ code, signal }));
  });

  const ready = new Promise((resolve, reject) => {
    let seen = '';
    let done = false;
    const finish = (fn, value) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      fn(value);
    };
    const timer = setTimeout(() => finish(reject, new Error(
      `server printed no start-up line within ${STARTUP_TIMEOUT_MS / 1000}s`)), STARTUP_TIMEOUT_MS);
    proc.stdout.on('data', (d) => {
      stdout.push(d);
      if (done) return;
      seen += d;
      const m = seen.match(/CRM server running on http:\/\/\S+?:(\d+)/);
      if (m) finish(resolve, Number(m[1]));
    });
    proc.on('error', (err) => finish(reject, new Error(`could not start ${binary}: ${err.message}`)));
    exited.then(({ code, signal }) => finish(reject, new Error(
      `server exited before it was ready (code ${code}, signal ${signal})`)));
  });

  return { proc, stdout, stderr, exited, ready };
}

async function stopServer(server) {
  if (!server || server.proc.exitCode !== null || server.proc.signalCode !== null) return;
  server.proc.kill('SIGTERM');
  let timer;
  const timeout = new Promise((resolve) => { timer = setTimeout(() => resolve('timeout'), 5_000); });
  const outcome = await Promise.race([server.exited, timeout]);
  clearTimeout(timer);
  if (outcome === 'timeout') {
    server.proc.kill('SIGKILL');
    await server.exited;
  }
}

// Runs one browser test: `body` gets { base, page, context, server, dbPath,
// problems, noProblems, expectReload, path_, htmxServed } and throws on the
// first failed check. Usage: node e2e/NAME.test.mjs <path-to-crm-binary>.
export function runE2E(name, body) {
  const started = Date.now();
  run(name, body).then(() => {
    console.log(`PASS ${name} e2e (${((Date.now() - started) / 1000).toFixed(1)}s)`);
  }, (err) => {
    console.error(`FAIL ${name} e2e: ${err.stack || err}`);
    process.exitCode = 1;
  });
}

async function run(name, body) {
  const binaryArg = process.argv[2];
  if (!binaryArg) throw new Error(`usage: node e2e/${name}.test.mjs <path-to-crm-binary>`);
  const binary = path.resolve(process.cwd(), binaryArg);
  await fs.access(binary).catch(() => { throw new Error(`no server binary at ${binary}`); });

  const tmpDir = await fs.mkdtemp(path.join(os.tmpdir(), 'crm-e2e-'));
  // With CRM_E2E_PG (a cluster's maintenance URI, as tests/pg/with-cluster
  // gives it) the server keeps its data in a fresh PostgreSQL database.
  const pgDatabase = process.env.CRM_E2E_PG ? `crm_e2e_${process.pid}` : null;
  const dbPath = pgDatabase ? createDatabase(process.env.CRM_E2E_PG, pgDatabase)
                            : path.join(tmpDir, 'crm.db');
  let server;
  let browser;
  const problems = []; // console errors, page errors, failed or stray requests

  try {
    server = startServer(binary, dbPath);
    const port = await server.ready;
    const base = `http://127.0.0.1:${port}`;
    pass(`server started on port ${port}`);

    browser = await chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run'],
    });
    const context = await browser.newContext({ viewport: { width: 1100, height: 700 } });
    context.setDefaultTimeout(STEP_TIMEOUT_MS);
    context.setDefaultNavigationTimeout(STEP_TIMEOUT_MS);

    // Nothing may leave the machine: htmx too comes from the server.
    const htmxServed = { count: 0 };
    context.on('request', (req) => {
      const url = new URL(req.url());
      if (url.origin === base && url.pathname === htmxPath) htmxServed.count++;
    });
    await context.route((url) => url.origin !== base, async (route) => {
      problems.push(`unexpected request to ${route.request().url()}`);
      await route.abort();
    });

    const page = await context.newPage();
    page.on('console', (msg) => {
      if (msg.type() === 'error') problems.push(`console error on ${page.url()}: ${msg.text()}`);
    });
    page.on('pageerror', (err) => problems.push(`page error on ${page.url()}: ${err.message}`));
    page.on('requestfailed', (req) => {
      problems.push(`request failed: ${req.method()} ${req.url()} (${req.failure()?.errorText})`);
    });

    const noProblems = (step) => {
      assert.deepEqual(problems, [], `browser reported problems during "${step}"`);
    };
    const path_ = () => new URL(page.url()).pathname;

    // Runs an action that makes the page reload itself (HX-Refresh) and waits
    // for the fresh page. Returns the response to the htmx request.
    const expectReload = async (method, urlPath, action) => {
      const response = page.waitForResponse(
        (r) => r.request().method() === method && new URL(r.url()).pathname === urlPath);
      const reloaded = page.waitForEvent('load');
      await action();
      const r = await response;
      await reloaded;
      return r;
    };

    await body({ base, page, context, server, dbPath, problems, noProblems, expectReload, path_,
      htmxServed });

    assert.ok(server.proc.exitCode === null && server.proc.signalCode === null,
      'server should still be running');
    assert.doesNotMatch(server.stderr.text, SANITIZER_REPORT, 'server reported a sanitizer error');
  } catch (err) {
    if (server) {
      const tail = (s) => s.split('\n').slice(-40).join('\n');
      console.error('\n--- server stdout (tail) ---\n' + tail(server.stdout.text));
      console.error('--- server stderr (tail) ---\n' + (tail(server.stderr.text) || '(empty)'));
    }
    if (problems.length) console.error('--- browser problems ---\n' + problems.join('\n'));
    throw err;
  } finally {
    if (browser) await browser.close().catch(() => {});
    await stopServer(server).catch(() => {});
    await fs.rm(tmpDir, { recursive: true, force: true }).catch(() => {});
    if (pgDatabase) dropDatabase(process.env.CRM_E2E_PG, pgDatabase);
  }
}

// Creates database `name` in the cluster of `clusterUri` and returns its URI.
function createDatabase(clusterUri, name) {
  execFileSync('psql', ['-qX', clusterUri, '-c', `CREATE DATABASE ${name}`]);
  const [base, query] = clusterUri.split('?');
  return `${base.slice(0, base.lastIndexOf('/') + 1)}${name}${query ? `?${query}` : ''}`;
}

function dropDatabase(clusterUri, name) {
  try {
    execFileSync('psql', ['-qX', clusterUri, '-c', `DROP DATABASE IF EXISTS ${name} WITH (FORCE)`]);
  } catch { /* the cluster goes away with the run */ }
}

// Signs up through the login page's link and lands on the dashboard.
export async function signUp(page, context, base, { email, name, password }) {
  await page.goto(`${base}/auth/login`);
  await page.getByRole('link', { name: 'Sign Up' }).click();
  await page.waitForURL(`${base}/auth/signup`);
  await page.getByPlaceholder('Email').fill(email);
  await page.getByPlaceholder('Name').fill(name);
  await page.getByPlaceholder('Password').fill(password);
  await page.getByRole('button', { name: 'Sign Up' }).click();
  await page.waitForURL(`${base}/`);
  await page.getByRole('heading', { name: 'Welcome to CRM' }).waitFor();
  const cookies = await context.cookies(base);
  assert.ok(cookies.some((c) => c.name === 'session' && c.value), 'sign-up should set a session cookie');
}

// Adds a customer of the client labelled `client` through the customers
// page's add form and waits for the page to reload with it.
export async function addCustomer(page, base, expectReload, { name, client }) {
  await page.goto(`${base}/customers`);
  await page.getByRole('button', { name: 'Add Customer' }).click();
  const form = page.locator('#customerForm form');
  await form.getByPlaceholder('Name').fill(name);
  await form.locator('select[name="client_id"]').selectOption({ label: client });
  await expectReload('POST', '/customers', () => form.getByRole('button', { name: 'Add' }).click());
}
