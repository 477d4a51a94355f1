// The owner's day on a phone (390 x 844), in Portuguese, on an account of
// 500 customers: find the third customer ever made by typing part of her
// name, give her an appointment at a time another one holds (the warning,
// then confirmed), mark it done, record R$ 35,50 by PIX from its row, and
// see it on her page and in the month's report "by service". No page it
// visits scrolls sideways.
//
// Usage (from the repo root):  node e2e/owners_day.test.mjs <path-to-crm-binary>

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';

import { pass, runE2E, screenshotDir, signUp } from './harness.mjs';

const zone = 'America/Sao_Paulo';
const CUSTOMERS = 500;
const phone = { width: 390, height: 844 };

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

// An SQL text literal.
const lit = (text) => `'${text.replaceAll("'", "''")}'`;

runE2E('owners_day', async ({ base, page, context, dbPath, noProblems, path_ }) => {
  await page.setViewportSize(phone);
  // The browser asks for Portuguese, so the account speaks it from the start.
  await context.setExtraHTTPHeaders({ 'Accept-Language': 'pt-BR,pt;q=0.9,en;q=0.5' });
  const owner = 'Salão Zoë & <Cia>';
  await signUp(page, context, base, { email: 'dia@example.com', name: owner, password: 'pw' });
  await fs.mkdir(screenshotDir, { recursive: true });

  // Every page seen: no sideways scroll at 390 px, and a picture of it.
  let shots = 0;
  const look = async (name) => {
    const [scroll, width] = await page.evaluate(
      () => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
    assert.ok(scroll <= width, `${path_()} scrolls sideways: ${scroll} px in ${width} px`);
    await page.screenshot({ path: path.join(screenshotDir, `day-${++shots}-${name}.png`),
      fullPage: true });
  };

  // --- The zone, on the settings page in Portuguese.
  await page.goto(`${base}/settings`);
  await page.getByLabel('Fuso horário').fill(zone);
  await page.getByRole('button', { name: 'Salvar' }).click();
  await page.getByText('Configurações salvas.').waitFor();
  await look('settings');
  noProblems('settings');
  pass('the settings page speaks Portuguese and keeps the zone');

  // --- 500 customers, a service, and 16:30 today already held.
  const today = todayIn(zone);
  const [year, month, day] = today.split('-');
  const client = sql(dbPath, 'SELECT client_id FROM clients');
  const names = Array.from({ length: CUSTOMERS }, (_, i) => `Cliente ${i + 1} <Silva> & Filhas`);
  names[2] = 'Joana D\'Arc Conceição <b>';
  const rows = names.map((name, i) =>
    `(${client}, ${lit(name)}, '(11) 9${String(80000000 + i)}', '', '', ${1000 + i})`);
  sql(dbPath, `INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at)
               VALUES ${rows.join(',\n')};
               INSERT INTO services (client_id, name, price, description, duration, created_at)
               VALUES (${client}, 'Manicure & Pé', 35.5, '', '45 min', 1);`);
  const joana = sql(dbPath, `SELECT customer_id FROM customers WHERE name = ${lit(names[2])}`);
  const holder = sql(dbPath, `SELECT customer_id FROM customers WHERE name = ${lit(names[9])}`);
  const service = sql(dbPath, 'SELECT service_id FROM services');
  sql(dbPath, `INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, status,
                                       created_at)
               VALUES (${client}, ${holder}, ${service}, '${today}', '16:30', 'confirmed', 1)`);
  assert.equal(sql(dbPath, 'SELECT count(*) FROM customers'), String(CUSTOMERS));

  // --- From the agenda, a new appointment: find her by part of her name.
  await page.goto(`${base}/`);
  await page.goto(`${base}/agenda`);
  await page.getByRole('link', { name: 'Agenda', exact: true }).waitFor();
  await look('agenda');
  await page.getByRole('link', { name: 'Novo horário' }).click();
  await page.waitForURL(`${base}/agenda/new`);
  const search = page.getByLabel('Buscar por nome ou telefone');
  const picked = page.waitForResponse((r) => new URL(r.url()).pathname === '/people');
  await search.fill('conceicao');
  assert.equal((await picked).status(), 200);
  const pick = page.locator('#customer-picks label.pick');
  await pick.first().waitFor();
  assert.equal(await pick.count(), 1, 'one customer matches "conceicao" among 500');
  assert.equal(await pick.locator('strong').textContent(), names[2]);
  await pick.locator('input[type=radio]').check();
  await page.getByLabel('Serviço').selectOption({ label: 'Manicure & Pé · 45 min · R$ 35,50' });
  await page.getByLabel('Hora (vazio para o dia todo)').fill('16:30');
  await look('new-appointment');
  noProblems('find her');
  pass('found the third customer of 500 by typing part of her name, accents aside');

  // --- The time is held: the warning names it, and booking anyway saves.
  await page.getByRole('button', { name: 'Marcar', exact: true }).click();
  await page.getByRole('alert').waitFor();
  assert.match(await page.getByRole('alert').textContent(), /16:30 .* já está ocupado/);
  assert.match(await page.getByRole('alert').textContent(), new RegExp('Cliente 10 <Silva>'));
  assert.equal(sql(dbPath, `SELECT count(*) FROM scheduling WHERE customer_id = ${joana}`), '0');
  await look('clash');
  await page.getByRole('button', { name: 'Marcar mesmo assim' }).click();
  await page.waitForURL((url) => url.pathname === '/agenda');
  const id = sql(dbPath, `SELECT schedule_id FROM scheduling WHERE customer_id = ${joana}`);
  assert.ok(id, 'the appointment is stored once confirmed');
  const row = page.locator(`#appt-${id}`);
  await row.waitFor();
  assert.equal(await row.locator('.customer').textContent(), names[2]);
  assert.equal(await row.locator('.appt-time').textContent(), '16:30');
  assert.match(await page.locator(`#day-${today} h2`).textContent(),
    new RegExp(`, ${day}/${month}/${year}`));
  await look('agenda-booked');
  noProblems('book anyway');
  pass('the held time was named, nothing stored, then booked once confirmed');

  // --- Done, in place.
  const marked = page.waitForResponse((r) => new URL(r.url()).pathname === `/agenda/${id}/status`);
  await row.getByRole('button', { name: 'Concluído', exact: true }).click();
  assert.equal((await marked).status(), 200);
  await row.locator('.status', { hasText: 'concluído' }).waitFor();

  // --- R$ 35,50 by PIX from the row.
  await row.getByText('Recebido', { exact: true }).click();
  await row.getByLabel('Valor').fill('35,50');
  await row.getByLabel('Forma').selectOption('PIX');
  const paid = page.waitForResponse((r) => new URL(r.url()).pathname === `/agenda/${id}/payment`);
  await row.getByRole('button', { name: 'Salvar pagamento' }).click();
  assert.equal((await paid).status(), 200);
  await row.locator('.received', { hasText: 'Recebido R$ 35,50 · PIX' }).waitFor();
  assert.equal(sql(dbPath, `SELECT amount || '|' || payment_method || '|' || has_paid FROM payments
                            WHERE schedule_id = ${id}`), '35.5|PIX|1');
  await look('agenda-paid');
  noProblems('payment');
  pass('marked it done and recorded R$ 35,50 by PIX from the row');

  // --- Her page shows it.
  await row.locator('a.person').click();
  await page.waitForURL(`${base}/people/${joana}`);
  await page.getByRole('heading', { name: names[2] }).waitFor();
  assert.match(await page.locator('.owed').textContent(), /Pago: R\$ 35,50/);
  assert.match(await page.locator('.paid-list').textContent(), /R\$ 35,50 · Pago · PIX/);
  await look('her-page');
  noProblems('her page');

  // --- The month's report, by service.
  await page.getByRole('link', { name: 'Relatórios', exact: true }).click();
  await page.waitForURL((url) => url.pathname === '/reports');
  const byService = page.locator('#table-by-service tbody tr', { hasText: 'Manicure & Pé' });
  await byService.waitFor();
  assert.deepEqual(await byService.locator('td').allTextContents(), ['Manicure & Pé', '1', 'R$ 35,50']);
  await look('report');

  // --- The customers' search page too.
  await page.getByRole('link', { name: 'Clientes', exact: true }).click();
  await page.waitForURL(`${base}/people`);
  await page.getByLabel('Buscar por nome ou telefone').fill('joana d');
  await page.locator('#people-results li', { hasText: names[2] }).waitFor();
  await look('people');
  noProblems('report and people');
  pass('her page and the month\'s report "by service" show the payment');
});
