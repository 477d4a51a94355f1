// What a person meets at the limits, in a real browser: a text over its
// field's limit, a password change seen from another browser, and a run of
// wrong passwords on the login form.
//
// Usage (from the repo root):  node e2e/account_limits.test.mjs <path-to-crm-binary>

import assert from 'node:assert/strict';

import { pass, runE2E, signUp } from './harness.mjs';

runE2E('account_limits', async ({ base, page, context, problems, noProblems, path_ }) => {
  const account = { email: 'zoe@example.com', name: 'Zoë Ñandú', password: 'Crédito à Vista' };
  await signUp(page, context, base, account);
  noProblems('sign up');

  // --- An overlong client name: the add form answers 400 and nothing changes.
  await page.goto(`${base}/clients`);
  const addForm = page.locator('#clientForm form');
  await page.getByRole('button', { name: 'Add Client' }).first().click();
  await addForm.getByPlaceholder('Name').fill('<b>&"\''.repeat(1000));
  const refused = page.waitForResponse(
    (r) => r.request().method() === 'POST' && new URL(r.url()).pathname === '/clients');
  await addForm.getByRole('button', { name: 'Add Client' }).click();
  const response = await refused;
  assert.equal(response.status(), 400);
  assert.equal(await response.text(), 'Field "name" is too long: at most 4096 bytes\n');
  assert.equal(await page.locator('#clientList tr').filter({ hasText: '<b>' }).count(), 0);
  assert.ok(await addForm.isVisible(), 'the add form should stay open with the text in it');
  // htmx and Chromium both report the refused request on the console.
  assert.ok(problems.every((p) => p.includes('400') || p.includes('Response Status Error')),
    problems.join('\n'));
  problems.length = 0;
  await page.reload();
  assert.equal(await page.locator('#clientList tr').filter({ hasText: '<b>' }).count(), 0);
  pass('an overlong client name is refused and nothing is stored');

  // --- The account form, a plain form: the browser shows the message.
  await page.goto(`${base}/auth/account`);
  await page.locator('input[name="name"]').fill('Ñ'.repeat(2049));
  await page.getByRole('button', { name: 'Update' }).click();
  await page.waitForLoadState();
  assert.equal((await page.locator('body').textContent()).trim(),
    'Field "name" is too long: at most 4096 bytes');
  problems.length = 0;
  await page.goto(`${base}/auth/account`);
  assert.equal(await page.locator('input[name="name"]').inputValue(), account.name);
  pass('an overlong account name shows its message and changes nothing');

  // --- A second browser logs in; a password change here ends its session.
  const other = await context.browser().newContext();
  const otherPage = await other.newPage();
  await otherPage.goto(`${base}/auth/login`);
  await otherPage.getByPlaceholder('Email').fill(account.email);
  await otherPage.getByPlaceholder('Password').fill(account.password);
  await otherPage.getByRole('button', { name: 'Login' }).click();
  await otherPage.waitForURL(`${base}/`);

  await page.locator('input[name="password"]').fill('Zoë’s new one');
  await page.getByRole('button', { name: 'Update' }).click();
  await page.waitForURL(`${base}/auth/account`);
  await page.goto(`${base}/clients`);
  assert.equal(path_(), '/clients', 'the session that changed the password should stay');
  await otherPage.goto(`${base}/clients`);
  assert.equal(new URL(otherPage.url()).pathname, '/auth/login',
    'the other browser should be logged out');
  await other.close();
  noProblems('password change');
  pass('a password change ends the other browser\'s session and keeps this one');

  // --- Wrong passwords on the login form: after ten, the eleventh is refused.
  await context.clearCookies();
  const attempt = async (password) => {
    await page.goto(`${base}/auth/login`);
    await page.getByPlaceholder('Email').fill(account.email);
    await page.getByPlaceholder('Password').fill(password);
    await page.getByRole('button', { name: 'Login' }).click();
    await page.waitForLoadState();
    return (await page.locator('body').textContent()).trim();
  };
  for (let i = 0; i < 10; i++) assert.equal(await attempt('wrong'), 'Invalid credentials');
  assert.equal(await attempt('Zoë’s new one'), 'Too many failed logins, try again later');
  problems.length = 0;
  pass('after ten wrong passwords the login form says to try again later');
});
