// Walks through the client pages in a real browser, the way a person would:
// sign up, open Clients, add a client, edit it, view it, delete it, log out.
//
// Usage (from the repo root):  node e2e/clients.test.mjs <path-to-crm-binary>

import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';

import { pass, repoRoot, runE2E, screenshotDir } from './harness.mjs';

runE2E('clients', async ({ base, page, context, noProblems, expectReload, path_, htmxServed }) => {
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
  assert.ok(htmxServed.count >= 1, 'htmx should have been requested from the server');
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
  // The browser asks first, naming what goes with the client.
  const asked = new Promise((resolve) => page.once('dialog', async (dialog) => {
    resolve(dialog.message());
    await dialog.accept();
  }));
  await deleteRow.getByRole('button', { name: 'Delete' }).click();
  assert.match(await asked, /^Delete .* and everything it owns: its customers, services, appointments, payments, questions and answers\?/);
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
});
