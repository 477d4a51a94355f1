// A customer books on a business's public page from a phone (390 x 844), in
// Portuguese: the owner opens the page from the settings, a customer chooses
// a service, a day and a free time and books; the next person no longer sees
// that time; the owner's agenda shows the booking marked as booked online;
// the customer cancels from the private link and the agenda shows the
// cancellation.
//
// Usage (from the repo root):  node e2e/booking.test.mjs <path-to-crm-binary>

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { pass, runE2E, screenshotDir, signUp } from './harness.mjs';

const zone = 'America/Sao_Paulo';
const phone = { width: 390, height: 844 };

// The day after today in the account's zone as YYYY-MM-DD: open all day, it
// has free times whatever the hour the test runs at.
function tomorrowIn(timeZone) {
  const now = new Date(Date.now() + 24 * 3600 * 1000);
  return new Intl.DateTimeFormat('en-CA', { timeZone, year: 'numeric', month: '2-digit',
    day: '2-digit' }).format(now);
}

function sql(dbPath, text) {
  const [program, args] = dbPath.startsWith('postgres')
    ? ['psql', ['-qXAt', dbPath, '-c', text]]
    : ['sqlite3', [dbPath, text]];
  return execFileSync(program, args, { encoding: 'utf8' }).trim();
}

// The page may not scroll sideways on the phone.
async function fitsThePhone(page, step) {
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= phone.width, `${step}: the page is ${width} px wide on a ${phone.width} px screen`);
}

// A customer on a phone of their own: no session, Portuguese.
async function customerPage(browser, base) {
  const context = await browser.newContext({ viewport: phone, locale: 'pt-BR', isMobile: true,
    hasTouch: true });
  await context.route((url) => url.origin !== base, (route) => route.abort());
  return { context, page: await context.newPage() };
}

// Chooses the service and the day on the booking page and waits for the
// times htmx brings in place.
async function chooseDay(page, service, day) {
  await page.getByLabel(service, { exact: false }).check();
  const times = page.waitForResponse((r) => new URL(r.url()).pathname.endsWith('/times')
    && new URL(r.url()).searchParams.get('date') === day);
  await page.getByLabel('Escolha um dia').fill(day);
  await times;
  await page.getByRole('heading', { name: /Horários livres em/ }).waitFor();
}

runE2E('booking', async ({ base, page, context, dbPath, noProblems }) => {
  const owner = 'Salão Zoë & <Cia>';
  await signUp(page, context, base, { email: 'booking@example.com', name: owner, password: 'pw' });

  // --- The owner: zone and language, then the booking page from the settings.
  await page.goto(`${base}/settings`);
  await page.getByLabel('Time zone').fill(zone);
  await page.getByLabel('Language').selectOption('pt-BR');
  await page.getByRole('button', { name: 'Save' }).click();
  await page.waitForURL(`${base}/settings?saved=1`);
  const client = sql(dbPath, 'SELECT client_id FROM clients');
  const service = 'Corte & Escova <1>';
  sql(dbPath, `INSERT INTO services (client_id, name, price, description, duration, created_at)
               VALUES (${client}, '${service}', 80.5, '', '45 min', 1)`);
  const serviceID = sql(dbPath, 'SELECT max(service_id) FROM services');

  await page.getByRole('link', { name: 'Agendamento online' }).click();
  await page.waitForURL(`${base}/settings/booking`);
  await page.getByLabel('Clientes podem agendar online').check();
  await page.getByLabel('Endereço da página de agendamento').fill('salao-zoe');
  for (const day of ['segunda-feira', 'terça-feira', 'quarta-feira', 'quinta-feira', 'sexta-feira',
    'sábado', 'domingo']) {
    await page.getByLabel(day, { exact: true }).fill('00:00-12:00, 13:00-24:00');
  }
  await page.getByLabel('O agendamento fecha estes minutos antes do início').fill('0');
  await page.getByLabel('Clientes podem cancelar até estas horas antes do início').fill('0');
  assert.ok(await page.locator(`input[name="bookable_${serviceID}"]`).isChecked(),
    'a service whose duration reads as a length is offered as bookable');
  assert.equal(await page.locator(`#minutes_${serviceID}`).inputValue(), '45');
  await page.getByRole('button', { name: 'Salvar' }).click();
  await page.waitForURL(`${base}/settings/booking?client_id=${client}&saved=1`);
  await page.getByText('Configurações de agendamento salvas.').waitFor();
  noProblems('booking settings');
  pass('the owner switched the booking page on in Portuguese');

  // --- A customer books on a phone.
  const day = tomorrowIn(zone);
  const browser = context.browser();
  const first = await customerPage(browser, base);
  await first.page.goto(`${base}/book/salao-zoe`);
  await first.page.getByRole('heading', { name: owner }).waitFor();
  assert.equal(await first.page.locator('html').getAttribute('lang'), 'pt-BR');
  await first.page.getByText('R$ 80,50').waitFor();
  await fitsThePhone(first.page, 'booking page');
  await chooseDay(first.page, service, day);
  const times = first.page.locator('#free-times input[name="time"]');
  assert.ok(await times.count() > 0, 'the day offers free times');
  const chosen = await times.first().getAttribute('value');
  await first.page.getByText(chosen, { exact: true }).click();
  const customer = 'Zoë <b>Cliente</b> & Cia';
  await first.page.getByLabel('Seu nome').fill(customer);
  await first.page.getByLabel('Seu telefone (WhatsApp)').fill('(11) 98765-4321');
  await fitsThePhone(first.page, 'times and details');
  await first.page.screenshot({ path: path.join(screenshotDir, 'booking-times.png'), fullPage: true });
  await first.page.getByRole('button', { name: 'Agendar' }).click();
  await first.page.getByRole('heading', { name: 'Agendamento recebido' }).waitFor();
  await first.page.getByText(`${owner} vai confirmar seu agendamento.`).waitFor();
  await first.page.getByText(new RegExp(`às ${chosen}`)).waitFor();
  const link = first.page.locator('#private-link');
  const privatePath = new URL(await link.getAttribute('href'), base).pathname;
  assert.match(privatePath, /^\/book\/manage\/[A-Za-z0-9]{32}$/);
  const ics = await first.page.locator('a.ics').getAttribute('href');
  assert.equal(ics, `${privatePath}.ics`);
  await fitsThePhone(first.page, 'confirmation');
  await first.page.screenshot({ path: path.join(screenshotDir, 'booking-done.png'), fullPage: true });
  pass(`a customer booked ${chosen} on ${day} at phone width`);

  // --- The next person no longer sees that time.
  const second = await customerPage(browser, base);
  await second.page.goto(`${base}/book/salao-zoe`);
  await chooseDay(second.page, service, day);
  const offered = await second.page.locator('#free-times input[name="time"]')
    .evaluateAll((inputs) => inputs.map((i) => i.value));
  assert.ok(!offered.includes(chosen), `${chosen} should be gone for the next person`);
  pass('the booked time is gone for the next person');

  // --- The owner's agenda shows it, booked online.
  await page.goto(`${base}/agenda?from=${day}&days=1`);
  const row = page.locator('li.appt', { hasText: 'Agendado online' });
  await row.waitFor();
  assert.equal(await row.locator('.customer').textContent(), customer);
  assert.equal(await row.locator('b').count(), 0, 'the customer\'s name must not turn into markup');
  assert.equal(await row.getAttribute('data-status'), 'pending');
  await page.locator('#new-bookings').waitFor();
  noProblems('agenda with the booking');
  pass('the owner\'s agenda shows the online booking');

  // --- The customer cancels from the private link.
  await first.page.goto(`${base}${privatePath}`);
  await first.page.getByRole('heading', { name: 'Seu agendamento' }).waitFor();
  await fitsThePhone(first.page, 'private link');
  await first.page.getByRole('button', { name: 'Cancelar este agendamento' }).click();
  await first.page.getByText('Seu agendamento foi cancelado.').waitFor();
  await first.page.getByText('Situação: cancelado').waitFor();
  await first.page.screenshot({ path: path.join(screenshotDir, 'booking-cancelled.png'),
    fullPage: true });
  pass('the customer cancelled from the private link');

  await page.goto(`${base}/agenda?from=${day}&days=1`);
  const cancelled = page.locator('li.appt', { hasText: 'Agendado online' });
  assert.equal(await cancelled.getAttribute('data-status'), 'cancelled');
  noProblems('agenda with the cancellation');
  pass('the owner\'s agenda shows the cancellation');

  // --- The time is free again.
  await second.page.goto(`${base}/book/salao-zoe`);
  await chooseDay(second.page, service, day);
  await second.page.locator(`#free-times input[value="${chosen}"]`).waitFor({ state: 'attached' });
  pass('the cancelled time is free again');
  await first.context.close();
  await second.context.close();
});
