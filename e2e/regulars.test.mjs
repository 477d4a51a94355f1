// A regular customer's week on a phone (390 x 844): repeat today's
// appointment weekly from the agenda, sell her a package and use a session
// by marking the appointment done, and open a PIX page whose QR code, as
// the browser draws it, zbarimg reads as its copy-and-paste code.
//
// Usage (from the repo root):  node e2e/regulars.test.mjs <path-to-crm-binary>

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';

import { pass, runE2E, screenshotDir, signUp } from './harness.mjs';

const zone = 'America/Sao_Paulo';

function todayIn(timeZone) {
  return new Intl.DateTimeFormat('en-CA', { timeZone, year: 'numeric', month: '2-digit',
    day: '2-digit' }).format(new Date());
}

// Runs SQL on the server's database: a SQLite file or a PostgreSQL URI.
function sql(dbPath, text) {
  const [program, args] = dbPath.startsWith('postgres')
    ? ['psql', ['-qXAt', dbPath, '-c', text]]
    : ['sqlite3', [dbPath, text]];
  return execFileSync(program, args, { encoding: 'utf8' }).trim();
}

runE2E('regulars', async ({ base, page, context, dbPath, noProblems }) => {
  await page.setViewportSize({ width: 390, height: 844 });
  await fs.mkdir(screenshotDir, { recursive: true });
  const fitsThePhone = async (step) => {
    const [scroll, client] = await page.evaluate(
      () => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
    assert.ok(scroll <= client, `${step}: the page scrolls sideways (${scroll} > ${client})`);
  };

  const owner = 'Salão Zoë & <Cia>';
  await signUp(page, context, base, { email: 'regulars@example.com', name: owner, password: 'pw' });
  await page.goto(`${base}/settings`);
  await page.getByLabel('Time zone').fill(zone);
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.waitForURL(`${base}/settings?saved=1`);

  const today = todayIn(zone);
  const customer = 'Ana <b>Souza</b> & "Cia"';
  const client = sql(dbPath, 'SELECT client_id FROM clients');
  sql(dbPath, `INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at)
               VALUES (${client}, '${customer}', '(11) 98765-4321', '', '', 1);
               INSERT INTO services (client_id, name, price, description, duration, created_at)
               VALUES (${client}, 'Pilates <duo>', 90, '', '50 min', 1);`);
  const customerId = sql(dbPath, 'SELECT max(customer_id) FROM customers');
  const serviceId = sql(dbPath, 'SELECT max(service_id) FROM services');
  sql(dbPath, `INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, status,
                                       created_at)
               VALUES (${client}, ${customerId}, ${serviceId}, '${today}', '10:00', 'pending', 1);`);
  const first = sql(dbPath, 'SELECT max(schedule_id) FROM scheduling');

  // --- A weekly series from the agenda's row: the rule, its preview, then made.
  await page.goto(`${base}/agenda`);
  const row = page.locator(`#appt-${first}`);
  await row.getByRole('link', { name: 'Repeat', exact: true }).click();
  await page.waitForURL(`${base}/agenda/series/new?schedule_id=${first}`);
  assert.equal(await page.locator('.appointment .customer').textContent(), customer);
  await fitsThePhone('series form');
  await page.getByLabel('How many appointments').fill('4');
  await page.getByRole('button', { name: 'Preview' }).click();
  await page.waitForURL(`${base}/agenda/series`);
  assert.equal(await page.locator('ol.occurrences > li').count(), 4);
  await fitsThePhone('series preview');
  await page.screenshot({ path: path.join(screenshotDir, 'series-preview-phone.png'),
    fullPage: true });
  assert.equal(sql(dbPath, 'SELECT count(*) FROM series'), '0', 'a preview stores nothing');
  await page.getByRole('button', { name: 'Make the series' }).click();
  await page.waitForURL(`${base}/agenda/${first}/series?made=4`);
  await page.getByText('Series made: 4 appointments.').waitFor();
  assert.equal(sql(dbPath, `SELECT count(*) FROM scheduling WHERE customer_id = ${customerId}`),
    '4');
  const second = sql(dbPath, `SELECT schedule_id FROM series_appointments WHERE occurrence = 2`);
  await page.goto(`${base}/agenda?days=14`);
  const next = page.locator(`#appt-${second}`);
  assert.equal(await next.locator('.series-mark').textContent(), 'Series 2 of 4');
  await fitsThePhone('agenda with the series');
  noProblems('series');
  pass('made a weekly series of four from the agenda\'s row');

  // --- A package sold from the customer's page, then a session used by "done".
  await page.goto(`${base}/people/${customerId}`);
  await page.getByLabel('Service', { exact: true }).selectOption({ label: 'Pilates <duo>' });
  await page.getByLabel('Sessions (1 to 100)').fill('5');
  await page.getByLabel('Price').fill('250');
  await page.getByLabel('Paid now').check();
  await page.getByRole('button', { name: 'Sell the package' }).click();
  await page.waitForURL(`${base}/people/${customerId}#packages`);
  const sold = page.locator('ul.packages li').first();
  assert.equal(await sold.locator('.sessions').textContent(), '0 of 5 used, 5 left');
  await fitsThePhone('the customer\'s page with the package');

  await page.goto(`${base}/agenda`);
  const marked = page.waitForResponse(
    (r) => r.request().method() === 'POST' && new URL(r.url()).pathname === `/agenda/${first}/status`);
  await row.getByRole('button', { name: 'Done', exact: true }).click();
  assert.equal((await marked).status(), 200);
  await row.locator('.package-mark', { hasText: 'Package session: 1 of 5 used' }).waitFor();
  await page.goto(`${base}/customers/${customerId}/history`);
  assert.equal(await page.locator('ul.packages li .sessions').first().textContent(),
    '1 of 5 used, 4 left');
  noProblems('package');
  pass('sold a package of five and used a session by marking the appointment done');

  // --- PIX: the key from the settings, then an owed payment's code and QR.
  await page.goto(`${base}/settings`);
  await page.getByRole('link', { name: 'PIX settings' }).click();
  await page.waitForURL(`${base}/settings/pix`);
  await page.getByLabel('PIX key').fill('+55 (11) 98765-4321');
  await page.getByLabel('Name shown to the payer (up to 25 letters)').fill('Salão Zoë & <Cia>');
  await page.getByLabel('City (up to 15 letters)').fill('São Paulo');
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByText('PIX settings saved.').waitFor();
  await fitsThePhone('PIX settings');
  sql(dbPath, `INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount,
                                     payment_date, payment_method, created_at)
               VALUES (${client}, ${customerId}, ${second}, 0, 35.5, '${today}', 'PIX', 1);`);
  const payment = sql(dbPath, 'SELECT max(payment_id) FROM payments');
  await page.goto(`${base}/payments/${payment}/pix`);
  const code = await page.locator('#pix-code').inputValue();
  assert.match(code, /^000201/);
  assert.ok(code.includes('5802BR5913SALAO ZOE CIA6009SAO PAULO'), code);
  const png = path.join(screenshotDir, 'pix-qr.png');
  await page.locator('#pix-qr svg').screenshot({ path: png });
  const read = execFileSync('zbarimg', ['--quiet', '--raw', '-Sdisable', '-Sqrcode.enable', png],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).replace(/\n$/, '');
  assert.equal(read, code, 'zbarimg reads the QR as the copy-and-paste code');
  await fitsThePhone('PIX payment');
  await page.screenshot({ path: path.join(screenshotDir, 'pix-phone.png'), fullPage: true });
  const wa = new URL(await page.getByRole('link', { name: 'Send the code on WhatsApp' })
    .getAttribute('href'));
  assert.ok(wa.searchParams.get('text').endsWith(`PIX copia e cola: ${code}`));
  noProblems('PIX');
  pass('the PIX page\'s QR reads back as its code in zbarimg');
});
