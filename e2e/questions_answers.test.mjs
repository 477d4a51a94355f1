// Walks through the question and answer pages in a real browser: add a
// customer, ask a question for them, answer it from the answers page, edit
// both, look at both detail pages, delete both. Every text is accented and
// holds HTML-special characters, and must come back exactly as typed.
//
// Usage (from the repo root):  node e2e/questions_answers.test.mjs <path-to-crm-binary>

import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';

import { addCustomer, pass, repoRoot, runE2E, screenshotDir, signUp } from './harness.mjs';

runE2E('questions_answers', async ({ base, page, context, noProblems, expectReload }) => {
  const owner = 'Zoë Ñandú';
  await signUp(page, context, base, { email: 'zoe@example.com', name: owner, password: 'pw-Zoë-1' });
  noProblems('sign up');

  // Record rows (not edit rows) of a list, found by one of their cells.
  const rowOf = (listId, text) => page.locator(`#${listId} > tr`).filter({
    has: page.getByRole('cell', { name: text, exact: true }),
  }).filter({ hasNot: page.locator('form[hx-put]') });
  const cellsOf = async (row) => (await row.getByRole('cell').allTextContents()).slice(0, -1);
  const idOf = async (row, prefix) => {
    const href = await row.getByRole('link', { name: 'View' }).getAttribute('href');
    const id = href.match(new RegExp(`^/${prefix}/(\\d+)$`))?.[1];
    assert.ok(id, `View link should point at /${prefix}/ID, got ${href}`);
    return id;
  };

  // --- A customer of the sign-up client, through the customers page.
  const customer = `Crédito "à" <b>Vista</b> & 'Cia'`;
  await addCustomer(page, base, expectReload, { name: customer, client: owner });
  await rowOf('customerList', customer).waitFor();
  noProblems('add customer');
  pass('added a customer');

  // --- Ask a question for them.
  await page.goto(`${base}/`);
  await page.getByRole('link', { name: 'Questions', exact: true }).click();
  await page.waitForURL(`${base}/questions`);
  await page.getByRole('heading', { name: 'Questions', exact: true }).waitFor();
  const questionForm = page.locator('#questionForm form');
  assert.equal(await questionForm.isVisible(), false, 'add form should start hidden');
  await page.getByRole('button', { name: 'Add Question' }).click();
  await questionForm.waitFor({ state: 'visible' });
  const asked = `Posso pagar à vista? <i>10%</i> & "já"`;
  await questionForm.locator('select[name="client_id"]').selectOption({ label: owner });
  await questionForm.locator('select[name="customer_id"]').selectOption({ label: customer });
  await questionForm.getByPlaceholder('Question').fill(asked);
  assert.equal(await questionForm.locator('select[name="status"]').inputValue(), 'pending');
  const added = await expectReload('POST', '/questions',
    () => questionForm.getByRole('button', { name: 'Add' }).click());
  assert.equal(added.status(), 200);
  let questionRow = rowOf('questionList', asked);
  await questionRow.waitFor();
  assert.deepEqual(await cellsOf(questionRow), [owner, customer, asked, 'pending']);
  assert.equal(await page.locator('#questionList i, #questionList b').count(), 0,
    'texts must not turn into markup');
  const questionId = await idOf(questionRow, 'questions');
  noProblems('add question');
  pass(`asked question ${questionId}`);

  // --- Answer it from the answers page.
  await page.goto(`${base}/`);
  await page.getByRole('link', { name: 'Answers', exact: true }).click();
  await page.waitForURL(`${base}/answers`);
  const answerForm = page.locator('#answerForm form');
  await page.getByRole('button', { name: 'Add Answer' }).first().click();
  await answerForm.waitFor({ state: 'visible' });
  const replied = `Sim, com 5% de desconto <b>&</b> "Pix"`;
  await answerForm.locator('select[name="question_id"]').selectOption({ label: asked });
  await answerForm.getByPlaceholder('Answer').fill(replied);
  await expectReload('POST', '/answers', () => answerForm.getByRole('button', { name: 'Add Answer' }).click());
  let answerRow = rowOf('answerList', replied);
  await answerRow.waitFor();
  assert.deepEqual(await cellsOf(answerRow), [owner, customer, asked, replied, 'active']);
  const answerId = await idOf(answerRow, 'answers');
  noProblems('add answer');
  await fs.mkdir(screenshotDir, { recursive: true });
  const shot = path.join(screenshotDir, 'answers-after-add.png');
  await page.screenshot({ path: shot, fullPage: true });
  pass(`answered with answer ${answerId}; screenshot at ${path.relative(repoRoot, shot)}`);

  // --- Edit the answer in its row.
  const answerEdit = page.locator(`#editA${answerId}`);
  assert.equal(await answerEdit.isVisible(), false, 'edit row should start hidden');
  await answerRow.getByRole('button', { name: 'Edit' }).click();
  await answerEdit.waitFor({ state: 'visible' });
  assert.equal(await answerEdit.locator('textarea[name="answer"]').inputValue(), replied);
  assert.equal(await answerEdit.locator('select[name="question_id"]').inputValue(), questionId);
  const reReplied = `Não: só "cartão" <u>&</u> crédito`;
  await answerEdit.locator('textarea[name="answer"]').fill(reReplied);
  await expectReload('PUT', `/answers/${answerId}`,
    () => answerEdit.getByRole('button', { name: 'Save' }).click());
  answerRow = rowOf('answerList', reReplied);
  await answerRow.waitFor();
  assert.deepEqual(await cellsOf(answerRow), [owner, customer, asked, reReplied, 'active']);
  noProblems('edit answer');
  pass('edited the answer');

  // --- Edit the question: new text and status; its answer follows the text.
  await page.goto(`${base}/questions`);
  questionRow = rowOf('questionList', asked);
  const questionEdit = page.locator(`#editQ${questionId}`);
  await questionRow.getByRole('button', { name: 'Edit' }).click();
  await questionEdit.waitFor({ state: 'visible' });
  assert.equal(await questionEdit.locator('textarea[name="question"]').inputValue(), asked);
  const reAsked = `E em 3× sem juros? <s>"ok"</s> & ção`;
  await questionEdit.locator('textarea[name="question"]').fill(reAsked);
  await questionEdit.locator('select[name="status"]').selectOption({ label: 'Answered' });
  await expectReload('PUT', `/questions/${questionId}`,
    () => questionEdit.getByRole('button', { name: 'Save' }).click());
  questionRow = rowOf('questionList', reAsked);
  await questionRow.waitFor();
  assert.deepEqual(await cellsOf(questionRow), [owner, customer, reAsked, 'answered']);
  noProblems('edit question');
  pass('edited the question');

  // --- Detail pages.
  await questionRow.getByRole('link', { name: 'View' }).click();
  await page.waitForURL(`${base}/questions/${questionId}`);
  await page.getByRole('heading', { name: 'Question', exact: true }).waitFor();
  const clientId = (await page.locator('p').first().textContent()).replace('Client ID: ', '');
  assert.match(clientId, /^\d+$/);
  assert.deepEqual((await page.locator('p').allTextContents()).slice(2),
    [`Question: ${reAsked}`, 'Status: answered']);
  await page.goto(`${base}/answers`);
  answerRow = rowOf('answerList', reReplied);
  assert.deepEqual(await cellsOf(answerRow), [owner, customer, reAsked, reReplied, 'active']);
  await answerRow.getByRole('link', { name: 'View' }).click();
  await page.waitForURL(`${base}/answers/${answerId}`);
  assert.deepEqual(await page.locator('p').allTextContents(),
    [`Question ID: ${questionId}`, `Answer: ${reReplied}`]);
  await page.getByRole('link', { name: 'Back' }).click();
  await page.waitForURL(`${base}/answers`);
  noProblems('view pages');
  pass('detail pages show the edited question and answer');

  // --- Delete the answer, then the question: each row empties, and is gone
  // after a reload.
  const deleteRow = async (listId, prefix, id, row) => {
    const response = page.waitForResponse(
      (r) => r.request().method() === 'DELETE' && new URL(r.url()).pathname === `/${prefix}/${id}`);
    await row.getByRole('button', { name: 'Delete' }).click();
    assert.equal((await response).status(), 200);
    await page.waitForFunction(([list, rowId]) => {
      const tr = document.getElementById(rowId)?.previousElementSibling;
      return tr && tr.parentElement.id === list && tr.textContent.trim() === '';
    }, [listId, `${prefix === 'answers' ? 'editA' : 'editQ'}${id}`]);
    await page.reload();
    assert.equal(await page.locator(`#${listId} > tr`).count(), 0, `${prefix} list should be empty`);
  };
  await deleteRow('answerList', 'answers', answerId, answerRow);
  await page.goto(`${base}/questions`);
  await deleteRow('questionList', 'questions', questionId, rowOf('questionList', reAsked));
  for (const gone of [`/answers/${answerId}`, `/questions/${questionId}`]) {
    const r = await page.goto(`${base}${gone}`);
    assert.equal(r.status(), 404, `${gone} should be gone`);
  }
  pass('deleted the answer and the question');
});
