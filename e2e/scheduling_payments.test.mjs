// Books an appointment and records its payment in a real browser, the way a
// person would: add a customer and a service, pick them in the scheduling
// selects, record a paid payment, edit its date, amount and paid box through
// the edit row, then delete both.
//
// Usage (from the repo root):  node e2e/scheduling_payments.test.mjs <path-to-crm-binary>

import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';

import { addCustomer, pass, repoRoot, runE2E, screenshotDir, signUp } from './harness.mjs';

runE2E('scheduling_payments', async ({ base, page, context, noProblems, expectReload }) => {
  const owner = 'Zoë Ñandú';
  await signUp(page, context, base, { email: 'zoe@example.com', name: owner, password: 'pw-zoë' });
  noProblems('sign up');
  pass('signed up; the sign-up client is named after the owner');

  // --- A customer and a service of the sign-up client, through their pages.
  const customer = `Ann "A" <b>&'x`;
  const service = 'Corte & <Escova>';
  await addCustomer(page, base, expectReload, { name: customer, client: owner });

  await page.goto(`${base}/services`);
  await page.getByRole('button', { name: 'Add Service' }).click();
  const serviceForm = page.locator('#serviceForm form');
  await serviceForm.getByPlaceholder('Service Name').fill(service);
  await serviceForm.getByPlaceholder('Price').fill('50');
  await serviceForm.locator('select[name="client_id"]').selectOption({ label: owner });
  await expectReload('POST', '/services', () => serviceForm.getByRole('button', { name: 'Add' }).click());
  noProblems('add customer and service');
  pass('added a customer and a service');

  // --- Book the appointment, choosing client, customer and service.
  await page.goto(`${base}/`);
  await page.getByRole('link', { name: 'Scheduling', exact: true }).click();
  await page.waitForURL(`${base}/scheduling`);
  await page.getByRole('heading', { name: 'Scheduling', exact: true }).waitFor();
  const scheduleForm = page.locator('#scheduleForm form');
  assert.equal(await scheduleForm.isVisible(), false, 'add form should start hidden');
  await page.getByRole('button', { name: 'Add Schedule' }).click();
  await scheduleForm.waitFor({ state: 'visible' });
  await scheduleForm.locator('select[name="client_id"]').selectOption({ label: owner });
  await scheduleForm.locator('select[name="customer_id"]').selectOption({ label: customer });
  await scheduleForm.locator('select[name="service_id"]').selectOption({ label: service });
  await scheduleForm.locator('input[name="plan_date"]').fill('2026-05-01');
  await scheduleForm.locator('input[name="time"]').fill('10:30');
  assert.equal(await scheduleForm.locator('select[name="status"]').inputValue(), 'pending');
  await scheduleForm.locator('select[name="status"]').selectOption({ label: 'Confirmed' });
  const booked = await expectReload('POST', '/scheduling',
    () => scheduleForm.getByRole('button', { name: 'Add' }).click());
  assert.equal(booked.status(), 200, 'booking should succeed');

  const scheduleRow = page.locator('#scheduleList tr').filter({ has: page.getByRole('link', { name: 'View' }) });
  assert.equal(await scheduleRow.count(), 1);
  assert.deepEqual((await scheduleRow.getByRole('cell').allTextContents()).slice(0, 6),
    [owner, customer, service, '2026-05-01', '10:30', 'confirmed']);
  assert.equal(await scheduleRow.locator('b').count(), 0, 'the customer name must not turn into markup');
  const scheduleId = (await scheduleRow.getByRole('link', { name: 'View' }).getAttribute('href'))
    .match(/^\/scheduling\/(\d+)$/)?.[1];
  assert.ok(scheduleId, 'View link should point at /scheduling/ID');
  noProblems('book appointment');
  pass(`booked appointment ${scheduleId}`);

  // --- Record its payment: paid, 10, by "Crédito à Vista".
  await page.goto(`${base}/payments`);
  await page.getByRole('heading', { name: 'Payments', exact: true }).waitFor();
  await page.getByRole('button', { name: 'Add Payment' }).click();
  const paymentForm = page.locator('#paymentForm form');
  await paymentForm.waitFor({ state: 'visible' });
  await paymentForm.locator('select[name="client_id"]').selectOption({ label: owner });
  await paymentForm.locator('select[name="customer_id"]').selectOption({ label: customer });
  await paymentForm.locator('input[name="has_paid"]').check();
  await paymentForm.getByPlaceholder('Amount').fill('10');
  await paymentForm.locator('input[name="payment_date"]').fill('2026-05-01');
  await paymentForm.locator('select[name="payment_method"]').selectOption({ label: 'Crédito à Vista' });
  await expectReload('POST', '/payments', () => paymentForm.getByRole('button', { name: 'Add' }).click());

  const paymentRow = page.locator('#paymentList tr').filter({ has: page.getByRole('link', { name: 'View' }) });
  const paymentCells = async () => (await paymentRow.getByRole('cell').allTextContents()).slice(0, 6);
  assert.deepEqual(await paymentCells(),
    [owner, customer, '10.00', 'Yes', '2026-05-01', 'Crédito à Vista']);
  const paymentId = (await paymentRow.getByRole('link', { name: 'View' }).getAttribute('href'))
    .match(/^\/payments\/(\d+)$/)?.[1];
  assert.ok(paymentId, 'View link should point at /payments/ID');
  noProblems('record payment');
  pass(`recorded payment ${paymentId}`);

  // --- Edit rows: each save reloads the page, so the row is opened anew.
  const editRow = page.locator(`#editPay${paymentId}`);
  const openEdit = async () => {
    assert.equal(await editRow.isVisible(), false, 'edit row should start hidden');
    await paymentRow.getByRole('button', { name: 'Edit' }).click();
    await editRow.waitFor({ state: 'visible' });
    return editRow.locator('form');
  };
  const save = (form) => expectReload('PUT', `/payments/${paymentId}`,
    () => form.getByRole('button', { name: 'Save' }).click());

  // Changing only the date keeps the payment paid and its method.
  let form = await openEdit();
  assert.equal(await form.locator('input[name="has_paid"]').isChecked(), true,
    'a paid payment opens with its box ticked');
  assert.equal(await form.locator('select[name="payment_method"]').inputValue(), 'Crédito à Vista');
  assert.equal(await form.locator('input[name="amount"]').inputValue(), '10.00');
  await fs.mkdir(screenshotDir, { recursive: true });
  const shot = path.join(screenshotDir, 'payments-edit-row.png');
  await page.screenshot({ path: shot, fullPage: true });
  pass(`opened the edit row; screenshot at ${path.relative(repoRoot, shot)}`);
  await form.locator('input[name="payment_date"]').fill('2026-05-02');
  await save(form);
  assert.deepEqual(await paymentCells(),
    [owner, customer, '10.00', 'Yes', '2026-05-02', 'Crédito à Vista']);
  noProblems('edit date');
  pass('edited the date; still paid, method kept');

  // Cents are accepted by the amount input.
  form = await openEdit();
  await form.locator('input[name="amount"]').fill('12.75');
  await save(form);
  assert.deepEqual(await paymentCells(),
    [owner, customer, '12.75', 'Yes', '2026-05-02', 'Crédito à Vista']);
  noProblems('edit amount');
  pass('changed the amount to 12.75');

  form = await openEdit();
  await form.locator('input[name="has_paid"]').uncheck();
  await save(form);
  assert.deepEqual(await paymentCells(),
    [owner, customer, '12.75', 'No', '2026-05-02', 'Crédito à Vista']);
  await paymentRow.getByRole('link', { name: 'View' }).click();
  await page.waitForURL(`${base}/payments/${paymentId}`);
  assert.deepEqual(await page.locator('p').allTextContents(),
    ['Amount: 12.75', 'Paid: false', 'Method: Crédito à Vista']);
  await page.getByRole('link', { name: 'Back' }).click();
  await page.waitForURL(`${base}/payments`);
  noProblems('untick paid');
  pass('unticked paid; the list shows No and the detail page false');

  // --- Delete both: each row empties at once and is gone after a reload.
  const deleteFrom = async (row, prefix, id) => {
    const response = page.waitForResponse(
      (r) => r.request().method() === 'DELETE' && new URL(r.url()).pathname === `${prefix}/${id}`);
    await row.getByRole('button', { name: 'Delete' }).click();
    assert.equal((await response).status(), 200);
    await page.waitForFunction((editId) => {
      const tr = document.getElementById(editId)?.previousElementSibling;
      return tr && tr.textContent.trim() === '';
    }, `${prefix === '/payments' ? 'editPay' : 'editSched'}${id}`);
    await page.reload();
    assert.equal(await row.count(), 0, `${prefix}/${id} should be gone after reload`);
  };
  await deleteFrom(paymentRow, '/payments', paymentId);
  await page.goto(`${base}/scheduling`);
  await deleteFrom(scheduleRow, '/scheduling', scheduleId);
  noProblems('delete');
  pass('deleted the payment and the appointment');
});
