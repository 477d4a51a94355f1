// Walks through the client pages in a real browser, the way a person would:
// sign up, open Clients, add a client, edit it, view it, delete it, log out.
//
// Usage (from the repo root):  node e2e/clients.test.mjs <path-to-crm-binary>
//
// The server is started on a free loopback port with a fresh database in a
// temp dir. The pages load htmx from unpkg with an integrity hash; the
// browser gets the htmx bytes from our own node_modules instead of the
// network, so the SRI check in Chromium runs against the real file.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const e2eDir = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(e2eDir, '..');
const screenshotDir = path.join(e2eDir, 'screenshots');
const htmxUrl = 'https://unpkg.com/htmx.org@1.9.10';
const htmxFile = path.join(e2eDir, 'node_modules', 'htmx.org', 'dist', 'htmx.min.js');
const chromiumPath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const STARTUP_TIMEOUT_MS = 30_000;
const STEP_TIMEOUT_MS = 10_000;
const KEEP_OUTPUT_BYTES = 64 * 1024;

function pass(step) {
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

const SANITIZER_REPORT = /ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer/;

async function main() {
  const binaryArg = process.argv[2];
  if (!binaryArg) {
    throw new Error('usage: node e2e/clients.test.mjs <path-to-crm-binary>');
  }
  const binary = path.resolve(process.cwd(), binaryArg);
  await fs.access(binary).catch(() => { throw new Error(`no server binary at ${binary}`); });
  const htmxBytes = await fs.readFile(htmxFile).catch(() => {
    throw new Error(`missing ${htmxFile}; run "npm ci" in e2e/ first`);
  });

  const tmpDir = await fs.mkdtemp(path.join(os.tmpdir(), 'crm-e2e-'));
  let server;
  let browser;
  const problems = []; // console errors, page errors, failed or stray requests

  try {
    server = startServer(binary, path.join(tmpDir, 'crm.db'));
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

    // htmx comes from node_modules; nothing else may leave the machine.
    let htmxServed = 0;
    await context.route((url) => url.origin !== base, async (route) => {
      const url = route.request().url();
      if (url === htmxUrl) {
        htmxServed++;
        await route.fulfill({
          status: 200,
          contentType: 'application/javascript',
          headers: { 'Access-Control-Allow-Origin': '*' },
          body: htmxBytes,
        });
        return;
      }
      problems.push(`unexpected request to ${url}`);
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

    // --- Signed out: the app sends us to the login page.
    await page.goto(`${base}/`);
    assert.equal(path_(), '/auth/login', 'signed-out visit to / should land on the login page');
    await page.getByRole('heading', { name: 'Login' }).waitFor();
    pass('signed-out visit to / lands on the login page');

    // --- Sign up from the login page's link.
    await page.getByRole('link', { name: 'Sign Up' }).click();
    await page.waitForURL(`${base}/auth/signup`);
    const accountName = 'Dana Signup';
    await page.getByPlaceholder('Email').fill('dana@example.com');
    await page.getByPlaceholder('Name').fill(accountName);
    await page.getByPlaceholder('Password').fill('correct horse battery');
    await page.getByRole('button', { name: 'Sign Up' }).click();
    await page.waitForURL(`${base}/`);
    await page.getByRole('heading', { name: 'Welcome to CRM' }).waitFor();
    const cookies = await context.cookies(base);
    assert.ok(cookies.some((c) => c.name === 'session' && c.value), 'sign-up should set a session cookie');
    noProblems('sign up');
    pass('signed up and reached the dashboard');

    // --- Clients page, with htmx loaded through its integrity check.
    await page.getByRole('link', { name: 'Clients', exact: true }).click();
    await page.waitForURL(`${base}/clients`);
    await page.getByRole('heading', { name: 'Clients', exact: true }).waitFor();
    assert.equal(await page.evaluate(() => typeof window.htmx), 'object', 'htmx should have loaded');
    assert.ok(htmxServed >= 1, 'htmx should have been requested from unpkg');
    const list = page.locator('#clientList');
    const rowOf = (name) => list.locator('tr').filter({
      has: page.getByRole('cell', { name, exact: true }),
    });
    await rowOf(accountName).waitFor();
    noProblems('open clients');
    pass('clients page loaded htmx and lists the sign-up client');

    // --- Add a client whose name needs escaping everywhere it appears.
    const added = {
      name: `Ann "A" <b>&'x`,
      phone: '+1 555 0100',
      email: 'ann@example.com',
      address: '1 Main St, <Springfield>',
      notes: 'Prefers "mornings" & <email>',
    };
    const addForm = page.locator('#clientForm form');
    assert.equal(await addForm.isVisible(), false, 'add form should start hidden');
    await page.getByRole('button', { name: 'Add Client' }).first().click();
    await addForm.waitFor({ state: 'visible' });
    await addForm.getByPlaceholder('Name').fill(added.name);
    await addForm.getByPlaceholder('Phone').fill(added.phone);
    await addForm.getByPlaceholder('Email').fill(added.email);
    await addForm.getByPlaceholder('Address').fill(added.address);
    await addForm.getByPlaceholder('Notes').fill(added.notes);
    const addResponse = await expectReload('POST', '/clients',
      () => addForm.getByRole('button', { name: 'Add Client' }).click());
    assert.equal(addResponse.status(), 200, 'adding a client should succeed');
    assert.equal(addResponse.headers()['hx-refresh'], 'true', 'add should ask htmx to refresh');
    const row = rowOf(added.name);
    await row.waitFor();
    const cells = row.getByRole('cell');
    assert.equal(await cells.nth(0).textContent(), added.name);
    assert.equal(await cells.nth(1).textContent(), added.phone);
    assert.equal(await cells.nth(2).textContent(), added.email);
    assert.equal(await row.locator('b').count(), 0, 'the name must not turn into markup');
    const viewHref = await row.getByRole('link', { name: 'View' }).getAttribute('href');
    const id = viewHref.match(/^\/clients\/(\d+)$/)?.[1];
    assert.ok(id, `View link should point at /clients/ID, got ${viewHref}`);
    noProblems('add client');
    await fs.mkdir(screenshotDir, { recursive: true });
    const shot = path.join(screenshotDir, 'clients-after-add.png');
    await page.screenshot({ path: shot, fullPage: true });
    pass(`added client ${id}; screenshot at ${path.relative(repoRoot, shot)}`);

    // --- Edit it through its hidden edit row.
    const editRow = page.locator(`#editForm${id}`);
    assert.equal(await editRow.isVisible(), false, 'edit row should start hidden');
    await row.getByRole('button', { name: 'Edit' }).click();
    await editRow.waitFor({ state: 'visible' });
    const editForm = editRow.locator('form');
    assert.equal(await editForm.locator('input[name="name"]').inputValue(), added.name);
    assert.equal(await editForm.locator('input[name="address"]').inputValue(), added.address);
    assert.equal(await editForm.locator('textarea[name="notes"]').inputValue(), added.notes);
    const edited = {
      name: `Ann "B" <i>&'y`,
      phone: '+1 555 0199',
      email: 'ann.b@example.com',
      address: '2 Side St',
      notes: 'Now prefers afternoons',
    };
    for (const field of ['name', 'phone', 'email', 'address']) {
      await editForm.locator(`input[name="${field}"]`).fill(edited[field]);
    }
    await editForm.locator('textarea[name="notes"]').fill(edited.notes);
    const putResponse = await expectReload('PUT', `/clients/${id}`,
      () => editForm.getByRole('button', { name: 'Save' }).click());
    assert.equal(putResponse.status(), 200, 'saving a client should succeed');
    const editedRow = rowOf(edited.name);
    await editedRow.waitFor();
    const editedCells = editedRow.getByRole('cell');
    assert.equal(await editedCells.nth(1).textContent(), edited.phone);
    assert.equal(await editedCells.nth(2).textContent(), edited.email);
    assert.equal(await rowOf(added.name).count(), 0, 'the old name should be gone');
    noProblems('edit client');
    pass('edited the client');

    // --- View page shows every field, then Back returns to the list.
    await editedRow.getByRole('link', { name: 'View' }).click();
    await page.waitForURL(`${base}/clients/${id}`);
    await page.getByRole('heading', { name: edited.name, exact: true }).waitFor();
    const paragraphs = (await page.locator('p').allTextContents()).map((t) => t.trim());
    assert.deepEqual(paragraphs, [
      `Client ID: ${id}`,
      `Phone: ${edited.phone}`,
      `Email: ${edited.email}`,
      `Address: ${edited.address}`,
      `Notes: ${edited.notes}`,
    ]);
    await page.getByRole('link', { name: 'Back' }).click();
    await page.waitForURL(`${base}/clients`);
    noProblems('view client');
    pass('view page shows the edited client');

    // --- Delete: the row's contents turn into the server's "OK".
    await page.evaluate(() => typeof window.htmx).then((t) => assert.equal(t, 'object'));
    const deleteRow = editRow.locator('xpath=preceding-sibling::tr[1]');
    assert.equal(await deleteRow.getByRole('cell').first().textContent(), edited.name);
    const delResponse = page.waitForResponse(
      (r) => r.request().method() === 'DELETE' && new URL(r.url()).pathname === `/clients/${id}`);
    await deleteRow.getByRole('button', { name: 'Delete' }).click();
    assert.equal((await delResponse).status(), 200, 'deleting a client should succeed');
    await page.waitForFunction((rowId) => {
      const tr = document.getElementById(`editForm${rowId}`)?.previousElementSibling;
      return tr && tr.textContent.trim() === 'OK';
    }, id);
    assert.equal((await deleteRow.textContent()).trim(), 'OK');
    await page.reload();
    await rowOf(accountName).waitFor();
    assert.equal(await rowOf(edited.name).count(), 0, 'deleted client should be gone after reload');
    assert.equal(await page.locator(`#editForm${id}`).count(), 0, 'its edit row should be gone too');
    noProblems('delete client');
    pass('deleted the client; the sign-up client remains');

    // --- Log out from the dashboard.
    await page.goto(`${base}/`);
    await page.getByRole('button', { name: 'Logout' }).click();
    await page.waitForURL(`${base}/auth/login`);
    await page.getByRole('heading', { name: 'Login' }).waitFor();
    await page.goto(`${base}/clients`);
    assert.equal(path_(), '/auth/login', '/clients should need a session after logout');
    noProblems('logout');
    pass('logged out; /clients now sends us to the login page');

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
  }
}

const started = Date.now();
main().then(() => {
  console.log(`PASS clients e2e (${((Date.now() - started) / 1000).toFixed(1)}s)`);
}, (err) => {
  console.error(`FAIL clients e2e: ${err.stack || err}`);
  process.exitCode = 1;
});
