// The report, a CSV download and a customer's erasure in a real browser:
// sign up, add a customer with a paid and an owed payment, open Reports,
// download the owed table as CSV, open the customer's history and erase them.
//
// Usage (from the repo root):  node e2e/reports.test.mjs <path-to-crm-binary>

import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';

import { addCustomer, pass, runE2E, screenshotDir, signUp } from './harness.mjs';

runE2E('reports', async ({ base, page, context, noProblems, expectReload }) => {
  await signUp(page, context, base, { email: 'rita@example.com', name: 'Salão Rita', password: 'pw-rita' });
  const customer = 'João <Ção> "Zé", =1+1';
  await addCustomer(page, base, expectReload, { name: customer, client: 'Salão Rita' });
  pass('signed up and added a customer');

  // Two payments through the payments page: one paid, one still owed.
  const today = new Date().toISOString().slice(0, 10);
  for (const [amount, paid] of [['12.34', true], ['40', false]]) {
    await page.goto(`${base}/payments`);
    await page.getByRole('button', { name: 'Add Payment' }).click();
    const form = page.locator('#paymentForm form');
    await form.locator('select[name="client_id"]').selectOption({ label: 'Salão Rita' });
    await form.locator('select[name="customer_id"]').selectOption({ label: customer });
    await form.locator('input[name="amount"]').fill(amount);
    await form.locator('input[name="payment_date"]').fill(today);
    if (paid) await form.locator('input[name="has_paid"]').check();
    await expectReload('POST', '/payments', () => form.getByRole('button', { name: 'Add' }).click());
  }
  pass('recorded a paid and an owed payment');

  // --- The report, from the dashboard's link.
  await page.goto(`${base}/`);
  await page.getByRole('link', { name: 'Reports' }).click();
  await page.waitForURL(`${base}/reports`);
  await page.getByRole('heading', { name: 'Reports', level: 1 }).waitFor();
  const received = page.locator('#received');
  assert.match(await received.textContent(), /Received: 12\.34 in 1 payment/);
  assert.equal(await page.locator('svg.chart title').first().count(), 1, 'the chart carries a title');
  const owed = page.locator('#table-owed');
  assert.match(await owed.textContent(), /João <Ção> "Zé", =1\+1/);
  await page.screenshot({ path: path.join(screenshotDir, 'reports.png'), fullPage: true });
  noProblems('reports page');
  pass('the report shows the money received and what is still owed');

  // --- Download the owed table as CSV.
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.locator('#owed').getByRole('link', { name: 'CSV', exact: true }).click(),
  ]);
  const csv = await fs.readFile(await download.path(), 'utf8');
  assert.ok(csv.startsWith('\uFEFFDate,Customer,Phone,Business,Amount\r\n'), 'CSV starts with BOM and heading');
  assert.ok(csv.includes('"João <Ção> ""Zé"", =1+1"'), 'the customer is quoted with doubled quotes');
  assert.ok(csv.includes(',40.00\r\n'), 'the owed amount is in the CSV');
  pass('downloaded the owed table as CSV');

  // --- The customer's history, and erasure.
  await owed.getByRole('link', { name: customer }).click();
  await page.waitForURL(/\/customers\/\d+\/history$/);
  await page.getByRole('heading', { name: customer }).waitFor();
  assert.match(await page.locator('main').textContent(), /Paid: 12\.34\. Still owed: 40\.00\./);
  await page.getByLabel('Type erase to confirm').fill('erase');
  await page.getByRole('button', { name: 'Erase personal data' }).click();
  await page.getByRole('heading', { name: /^Erased customer \d+$/ }).waitFor();
  assert.ok(!(await page.content()).includes('João'), 'the name is gone from the history');
  assert.match(await page.locator('main').textContent(), /Paid: 12\.34\. Still owed: 40\.00\./);
  noProblems('erase');
  pass('erased the customer; the payments stay');
});
