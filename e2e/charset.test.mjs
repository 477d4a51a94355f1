// Accented text in a real browser: every page is read as UTF-8, a client
// named with accents shows as typed in the list, its edit row and its page,
// and saving the edit row gives back the very bytes that were stored.
//
// Usage (from the repo root):  node e2e/charset.test.mjs <path-to-crm-binary>

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { pass, repoRoot, runE2E, screenshotDir, signUp } from './harness.mjs';

const run = promisify(execFile);

// The stored bytes of one client's texts, read from the database itself.
async function storedHex(dbPath, id) {
  const { stdout } = dbPath.startsWith('postgres')
    ? await run('psql', ['-qXAt', '-F|', dbPath, '-c',
      'SELECT ' + ['name', 'notes', 'address'].map((c) => `upper(encode(convert_to(${c}, 'UTF8'), 'hex'))`).join(', ') +
      `, phone FROM clients WHERE client_id = ${id}`])
    : await run('sqlite3', ['-readonly', dbPath,
      `SELECT hex(name), hex(notes), hex(address), phone FROM clients WHERE client_id = ${id}`]);
  const [name, notes, address, phone] = stdout.trim().split('|');
  return { name, notes, address, phone };
}

const hexOf = (text) => Buffer.from(text, 'utf8').toString('hex').toUpperCase();

runE2E('charset', async ({ base, page, context, dbPath, noProblems, expectReload }) => {
  const characterSet = () => page.evaluate(() => document.characterSet);

  // --- The sign-in pages and the account page, with an accented account name.
  for (const p of ['/auth/login', '/auth/signup']) {
    await page.goto(`${base}${p}`);
    assert.equal(await characterSet(), 'UTF-8', `${p} should be read as UTF-8`);
  }
  const accountName = 'Dôra Açaí';
  await signUp(page, context, base, { email: 'dora@example.com', name: accountName, password: 'pw' });
  assert.equal(await characterSet(), 'UTF-8', 'the dashboard should be read as UTF-8');
  await page.goto(`${base}/auth/account`);
  assert.equal(await characterSet(), 'UTF-8', 'the account page should be read as UTF-8');
  assert.equal(await page.locator('input[name="name"]').inputValue(), accountName);
  noProblems('sign-in and account pages');
  pass('sign-in, dashboard and account pages are UTF-8; the account name shows as typed');

  // --- Add a client with accents and HTML-special characters.
  const client = {
    name: 'Zoë Ñandú',
    phone: '555 0100',
    address: 'Transferência Bancária <b>',
    notes: `Crédito à Vista & "à prazo" 'não'`,
  };
  await page.goto(`${base}/clients`);
  assert.equal(await characterSet(), 'UTF-8', 'the client list should be read as UTF-8');
  const addForm = page.locator('#clientForm form');
  await page.getByRole('button', { name: 'Add Client' }).first().click();
  await addForm.getByPlaceholder('Name').fill(client.name);
  await addForm.getByPlaceholder('Phone').fill(client.phone);
  await addForm.getByPlaceholder('Address').fill(client.address);
  await addForm.getByPlaceholder('Notes').fill(client.notes);
  await expectReload('POST', '/clients',
    () => addForm.getByRole('button', { name: 'Add Client' }).click());
  assert.equal(await characterSet(), 'UTF-8', 'the reloaded list should be read as UTF-8');

  const row = page.locator('#clientList tr').filter({
    has: page.getByRole('cell', { name: client.name, exact: true }),
  });
  await row.waitFor();
  assert.equal(await row.getByRole('cell').nth(0).textContent(), client.name);
  const id = (await row.getByRole('link', { name: 'View' }).getAttribute('href'))
    .match(/^\/clients\/(\d+)$/)?.[1];
  assert.ok(id, 'the new row should link to its client page');
  const before = await storedHex(dbPath, id);
  assert.deepEqual(before, {
    name: hexOf(client.name), notes: hexOf(client.notes), address: hexOf(client.address),
    phone: client.phone,
  }, 'the typed texts should be stored as their UTF-8 bytes');
  noProblems('add client');
  await fs.mkdir(screenshotDir, { recursive: true });
  const shot = path.join(screenshotDir, 'charset-clients.png');
  await page.screenshot({ path: shot, fullPage: true });
  pass(`client ${id} shows as typed in the list; screenshot at ${path.relative(repoRoot, shot)}`);

  // --- The edit row holds the texts as typed; change only the phone and save.
  await row.getByRole('button', { name: 'Edit' }).click();
  const editForm = page.locator(`#editForm${id} form`);
  await editForm.waitFor({ state: 'visible' });
  assert.equal(await editForm.locator('input[name="name"]').inputValue(), client.name);
  assert.equal(await editForm.locator('input[name="address"]').inputValue(), client.address);
  assert.equal(await editForm.locator('textarea[name="notes"]').inputValue(), client.notes);
  const newPhone = '555 0199';
  await editForm.locator('input[name="phone"]').fill(newPhone);
  const put = await expectReload('PUT', `/clients/${id}`,
    () => editForm.getByRole('button', { name: 'Save' }).click());
  assert.equal(put.status(), 200, 'saving the edit row should succeed');
  assert.deepEqual(await storedHex(dbPath, id), { ...before, phone: newPhone },
    'saving only a new phone should leave every stored text byte for byte as it was');
  await row.waitFor();
  assert.equal(await row.getByRole('cell').nth(1).textContent(), newPhone);
  noProblems('edit client');
  pass('the edit row shows the texts as typed; saving a new phone keeps their bytes');

  // --- The client's own page.
  await row.getByRole('link', { name: 'View' }).click();
  await page.waitForURL(`${base}/clients/${id}`);
  assert.equal(await characterSet(), 'UTF-8', 'the client page should be read as UTF-8');
  assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), client.name);
  const paragraphs = await page.locator('p').allTextContents();
  assert.ok(paragraphs.includes(`Address: ${client.address}`), paragraphs.join('\n'));
  assert.ok(paragraphs.includes(`Notes: ${client.notes}`), paragraphs.join('\n'));
  noProblems('view client');
  pass('the client page shows the texts as typed');
});
