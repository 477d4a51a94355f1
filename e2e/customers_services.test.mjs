// Walks through the customer and service pages in a real browser: add one of
// each, choosing its client in the select, edit it (moving it to another
// client, and changing a service's price to a whole number), view it and
// delete it. Names carry accents and HTML-special characters throughout.
//
// Usage (from the repo root):  node e2e/customers_services.test.mjs <path-to-crm-binary>

import assert from 'node:assert/strict';

import { pass, runE2E, signUp } from './harness.mjs';

runE2E('customers_services', async ({ base, page, context, noProblems, expectReload }) => {
  const owner = `Zoë Ñandú <b>&"'`;
  await signUp(page, context, base, { email: 'zoe@example.com', name: owner, password: 'pw-12345' });

  // A second client to choose in the selects.
  const studio = `Crédito à Vista & <Co>`;
  await page.goto(`${base}/clients`);
  await page.getByRole('button', { name: 'Add Client' }).first().click();
  const clientForm = page.locator('#clientForm form');
  await clientForm.getByPlaceholder('Name').fill(studio);
  await expectReload('POST', '/clients', () => clientForm.getByRole('button', { name: 'Add Client' }).click());
  const clientIds = {};
  for (const name of [owner, studio]) {
    const tr = page.locator('#clientList tr').filter({ has: page.getByRole('cell', { name, exact: true }) });
    const href = await tr.getByRole('link', { name: 'View' }).getAttribute('href');
    clientIds[name] = href.split('/').pop();
  }
  noProblems('set up clients');
  pass(`clients ${JSON.stringify(clientIds)}`);

  // Runs add, edit, view and delete for one kind. `kind` names the page's
  // ids and captions, its add fields, its edits and what its row and detail
  // page show.
  const walk = async (kind) => {
    await page.goto(`${base}/${kind.path}`);
    await page.getByRole('heading', { name: kind.title, exact: true }).waitFor();
    assert.equal(await page.evaluate(() => typeof window.htmx), 'object', 'htmx should have loaded');
    const list = page.locator(`#${kind.listId}`);
    const rowOf = (name) => list.locator('tr').filter({ has: page.getByRole('cell', { name, exact: true }) });

    // Add, choosing the second client.
    const addForm = page.locator(`#${kind.formId} form`);
    assert.equal(await addForm.isVisible(), false, 'add form should start hidden');
    await page.getByRole('button', { name: kind.addCaption }).click();
    await addForm.waitFor({ state: 'visible' });
    const picker = addForm.locator('select[name="client_id"]');
    // Both clients may share a creation second, so their order is the engine's.
    const offered = await picker.locator('option').allTextContents();
    assert.equal(offered[0], 'Select Client');
    assert.deepEqual(offered.slice(1).sort(), [owner, studio].sort());
    for (const [placeholder, value] of kind.add) await addForm.getByPlaceholder(placeholder).fill(value);
    await picker.selectOption({ label: studio });
    const added = await expectReload('POST', `/${kind.path}`,
      () => addForm.getByRole('button', { name: 'Add', exact: true }).click());
    assert.equal(added.status(), 200);
    const row = rowOf(kind.name);
    await row.waitFor();
    assert.deepEqual((await row.getByRole('cell').allTextContents()).slice(0, -1), kind.cells);
    assert.equal(await row.locator('b, i').count(), 0, 'values must not turn into markup');
    const id = (await row.getByRole('link', { name: 'View' }).getAttribute('href')).split('/').pop();
    noProblems(`add ${kind.path}`);
    pass(`added ${kind.path} ${id}`);

    // Edit: the row opens on the current client, then moves to the owner's.
    const editRow = page.locator(`#${kind.editRow}${id}`);
    assert.equal(await editRow.isVisible(), false, 'edit row should start hidden');
    await row.getByRole('button', { name: 'Edit' }).click();
    await editRow.waitFor({ state: 'visible' });
    const editForm = editRow.locator('form');
    const select = editForm.locator('select[name="client_id"]');
    assert.equal(await select.inputValue(), clientIds[studio]);
    assert.equal(await select.locator('option:checked').textContent(), studio);
    for (const [field, want] of kind.current) {
      assert.equal(await editForm.locator(`[name="${field}"]`).inputValue(), want, field);
    }
    for (const [field, value] of kind.edit) await editForm.locator(`[name="${field}"]`).fill(value);
    await select.selectOption({ value: clientIds[owner] });
    const saved = await expectReload('PUT', `/${kind.path}/${id}`,
      () => editForm.getByRole('button', { name: 'Save' }).click());
    assert.equal(saved.status(), 200);
    const editedRow = rowOf(kind.editedName);
    await editedRow.waitFor();
    assert.deepEqual((await editedRow.getByRole('cell').allTextContents()).slice(0, -1), kind.editedCells);
    await editedRow.getByRole('button', { name: 'Edit' }).click();
    assert.equal(await select.locator('option:checked').textContent(), owner);
    noProblems(`edit ${kind.path}`);
    pass(`edited ${kind.path} ${id}`);

    // View, then Back.
    await editedRow.getByRole('link', { name: 'View' }).click();
    await page.waitForURL(`${base}/${kind.path}/${id}`);
    await page.getByRole('heading', { name: kind.editedName, exact: true }).waitFor();
    assert.deepEqual(await page.locator('p').allTextContents(), kind.viewed);
    await page.getByRole('link', { name: 'Back' }).click();
    await page.waitForURL(`${base}/${kind.path}`);
    noProblems(`view ${kind.path}`);
    pass(`viewed ${kind.path} ${id}`);

    // Delete: the row empties, and is gone after a reload.
    const deleted = page.waitForResponse(
      (r) => r.request().method() === 'DELETE' && new URL(r.url()).pathname === `/${kind.path}/${id}`);
    await rowOf(kind.editedName).getByRole('button', { name: 'Delete' }).click();
    assert.equal((await deleted).status(), 200);
    await page.waitForFunction(([rowId]) => {
      const tr = document.getElementById(rowId)?.previousElementSibling;
      return tr && tr.textContent.trim() === '';
    }, [`${kind.editRow}${id}`]);
    await page.reload();
    await page.getByRole('heading', { name: kind.title, exact: true }).waitFor();
    assert.equal(await page.locator(`#${kind.listId} tr`).count(), 0, 'the list should be empty');
    noProblems(`delete ${kind.path}`);
    pass(`deleted ${kind.path} ${id}`);
  };

  await walk({
    path: 'customers', title: 'Customers', listId: 'customerList', formId: 'customerForm',
    addCaption: 'Add Customer', editRow: 'editCust',
    name: `Ann "A" <b>&'x`,
    add: [['Name', `Ann "A" <b>&'x`], ['Phone', '+55 11 9999-0000'], ['Birth Date', '1990-05-17'],
      ['Instagram', '@ann.ç']],
    cells: [`Ann "A" <b>&'x`, '+55 11 9999-0000', '1990-05-17', '@ann.ç'],
    current: [['name', `Ann "A" <b>&'x`], ['birth_date', '1990-05-17']],
    edit: [['name', 'João <i>Ção</i>'], ['phone', '+55 21 8888-1111'], ['birth_date', '1985-12-01']],
    editedName: 'João <i>Ção</i>',
    editedCells: ['João <i>Ção</i>', '+55 21 8888-1111', '1985-12-01', '@ann.ç'],
    viewed: ['Phone: +55 21 8888-1111', 'Birth Date: 1985-12-01', 'Instagram: @ann.ç'],
  });

  await walk({
    path: 'services', title: 'Services', listId: 'serviceList', formId: 'serviceForm',
    addCaption: 'Add Service', editRow: 'editServ',
    name: `Corte & "Escova" <b>`,
    add: [['Service Name', `Corte & "Escova" <b>`], ['Price', '12.5'],
      ['Description', 'Lavagem à mão <i>'], ['Duration', '45 min']],
    cells: [`Corte & "Escova" <b>`, '12.50', '45 min'],
    current: [['price', '12.50'], ['description', 'Lavagem à mão <i>']],
    // A whole price after 12.50: the browser accepts it only with a 0.01 step.
    edit: [['name', 'Coloração'], ['price', '20']],
    editedName: 'Coloração',
    editedCells: ['Coloração', '20.00', '45 min'],
    viewed: ['Price: 20.00', 'Description: Lavagem à mão <i>', 'Duration: 45 min'],
  });
});
