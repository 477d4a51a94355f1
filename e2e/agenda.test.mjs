// The morning's page in a real browser, the way a salon owner uses it: set
// the time zone, open the agenda from the dashboard, mark an appointment
// done with one tap (the row changes in place, no reload), open the WhatsApp
// reminder (its message read back from the link) and see the birthday.
//
// Usage (from the repo root):  node e2e/agenda.test.mjs <path-to-crm-binary>

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';

import { pass, runE2E, screenshotDir, signUp } from './harness.mjs';

const zone = 'America/Sao_Paulo';
const weekdaysPt = ['domingo', 'segunda-feira', 'terça-feira', 'quarta-feira', 'quinta-feira',
  'sexta-feira', 'sábado'];

// Today in the account's zone as YYYY-MM-DD, the way the agenda reads it.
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

runE2E('agenda', async ({ base, page, context, dbPath, noProblems }) => {
  const owner = 'Salão Zoë & <Cia>';
  await signUp(page, context, base, { email: 'agenda@example.com', name: owner, password: 'pw' });

  // --- The account's zone, through the settings page.
  await page.goto(`${base}/`);
  await page.getByRole('link', { name: 'Settings', exact: true }).click();
  await page.waitForURL(`${base}/settings`);
  await page.getByLabel('Time zone').fill(zone);
  await page.getByRole('button', { name: 'Save' }).click();
  await page.waitForURL(`${base}/settings?saved=1`);
  await page.getByText('Settings saved.').waitFor();
  assert.equal(await page.getByLabel('Time zone').inputValue(), zone);
  noProblems('settings');
  pass('chose the time zone on the settings page');

  // --- Today's appointment and a birthday today, as the record pages would store them.
  const today = todayIn(zone);
  const [year, month, day] = today.split('-').map(Number);
  const customer = 'Ana <b>Souza</b> & Cia';
  const client = sql(dbPath, 'SELECT client_id FROM clients');
  sql(dbPath, `INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at)
               VALUES (${client}, '${customer}', '(11) 98765-4321', '1990-${today.slice(5)}', '', 1);
               INSERT INTO services (client_id, name, price, description, duration, created_at)
               VALUES (${client}, 'Corte & Escova #1', 80, '', '45 min', 1);
               INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, status,
                                       created_at)
               VALUES (${client}, 1, 1, '${today}', '10:00', 'pending', 1);`);
  const id = sql(dbPath, 'SELECT max(schedule_id) FROM scheduling');

  // --- The agenda from the dashboard: today first and marked.
  await page.goto(`${base}/`);
  await page.getByRole('link', { name: 'Agenda', exact: true }).click();
  await page.waitForURL(`${base}/agenda`);
  const todaySection = page.locator(`section#day-${today}`);
  await todaySection.getByText('Today', { exact: true }).waitFor();
  const row = page.locator(`#appt-${id}`);
  assert.equal(await row.locator('.customer').textContent(), customer);
  assert.equal(await row.locator('b').count(), 0, 'the customer name must not turn into markup');
  assert.equal(await row.locator('.appt-time').textContent(), '10:00');
  assert.equal(await row.locator('.status').textContent(), 'pending');
  noProblems('open the agenda');
  pass('the agenda opens from the dashboard with today\'s appointment');

  // --- One tap: the row is swapped in place, the page is not reloaded.
  await page.evaluate(() => { window.stillThisPage = true; });
  const marked = page.waitForResponse(
    (r) => r.request().method() === 'POST' && new URL(r.url()).pathname === `/agenda/${id}/status`);
  await row.getByRole('button', { name: 'Done', exact: true }).click();
  assert.equal((await marked).status(), 200);
  await row.locator('.status', { hasText: 'done' }).waitFor();
  assert.equal(await row.getByRole('button', { name: 'Done', exact: true }).getAttribute('aria-pressed'),
    'true');
  assert.equal(await page.evaluate(() => window.stillThisPage), true, 'the page must not reload');
  assert.equal(sql(dbPath, `SELECT status FROM scheduling WHERE schedule_id = ${id}`), 'done');
  noProblems('mark done');
  pass('marked the appointment done in one tap, in place');

  // --- The reminder link: its number and its message, then following it.
  const link = row.getByRole('link', { name: 'Remind on WhatsApp' });
  const href = await link.getAttribute('href');
  const url = new URL(href);
  assert.equal(url.origin + url.pathname, 'https://wa.me/5511987654321');
  const weekday = weekdaysPt[new Date(Date.UTC(year, month - 1, day)).getUTCDay()];
  const date = `${String(day).padStart(2, '0')}/${String(month).padStart(2, '0')}/${year}`;
  assert.equal(url.searchParams.get('text'),
    `Olá Ana! Lembrete do seu horário de Corte & Escova #1 em ${weekday}, ${date} às 10:00. ${owner}`);
  await context.route('https://wa.me/**', (route) => route.fulfill({
    status: 200, contentType: 'text/html', body: '<title>WhatsApp</title>' }));
  const reminded = page.waitForResponse(
    (r) => r.request().method() === 'POST' && new URL(r.url()).pathname === `/agenda/${id}/reminded`);
  const [popup] = await Promise.all([page.waitForEvent('popup'), link.click()]);
  await popup.waitForLoadState();
  assert.equal(popup.url(), href);
  await popup.close();
  assert.equal((await reminded).status(), 200);
  await row.locator('.reminded', { hasText: 'Reminder sent' }).waitFor();
  assert.equal(sql(dbPath, `SELECT count(*) FROM reminders WHERE schedule_id = ${id}`), '1');
  noProblems('remind');
  pass('the reminder link opens WhatsApp with the filled message and records the send');

  // --- The birthday of the day, with the age turned.
  const birthday = todaySection.locator('.birthday');
  assert.equal(await birthday.locator('.customer').textContent(), customer);
  assert.match(await birthday.textContent(), new RegExp(` turns ${year - 1990} `));
  const greeting = new URL(await birthday.getByRole('link', { name: 'Send birthday greeting' })
    .getAttribute('href'));
  assert.match(greeting.searchParams.get('text'), /^Feliz aniversário, Ana! 🎉/);
  noProblems('birthday');
  pass('the birthday shows on its day with a greeting link');

  await fs.mkdir(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, 'agenda-desktop.png'), fullPage: true });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.screenshot({ path: path.join(screenshotDir, 'agenda-phone.png'), fullPage: true });
  await page.goto(`${base}/settings`);
  await page.screenshot({ path: path.join(screenshotDir, 'settings-phone.png'), fullPage: true });
  noProblems('screenshots');
});
