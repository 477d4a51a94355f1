#include "internal/handlers/questions.hpp"

#include <string>
#include <utility>

#include "internal/handlers/record_actions.hpp"
#include "internal/handlers/record_page.hpp"
#include "internal/handlers/record_picks.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

// --- questions ----------------------------------------------------------------

constexpr PageKind kQuestions{
    .title = "Questions",
    .titleElement = "",
    .style = "<style>.edit-row{display:none}</style>\n",
    .addCaption = "Add Question",
    .prefix = "/questions",
    .formId = "questionForm",
    .listId = "questionList",
    .addFormSwap = "",
    .submitCaption = "Add",
    .headings = "<th>Client</th><th>Customer</th><th>Question</th><th>Status</th><th>Actions</th>",
    .editRowPrefix = "editQ",
    .editShows = "table-row",
    .editRowHidden = " style=\"display:none\"",
    .columns = "5",
};

// The statuses the forms offer; the server stores whatever is sent.
constexpr web::Markup kStatusOptions =
    "<option value=\"pending\">Pending</option><option value=\"answered\">Answered</option>";

void writeQuestionAddControls(HtmlWriter& form, const PageChoices& choices) {
    writePickSelect(form, "client_id", "Select Client", choices.clients);
    writePickSelect(form, "customer_id", "Select Customer", choices.customers);
    form << "<textarea name=\"question\" placeholder=\"Question\" required></textarea>\n"
         << "<select name=\"status\">" << kStatusOptions << "</select>\n";
}

void writeQuestionRows(HtmlWriter& page, const db::Question& q, const PageChoices& choices) {
    writeCells(page, choices.clients.name(q.ClientID), choices.customers.name(q.CustomerID),
               Text(q.Question), Text(q.Status));
    writeActions(page, kQuestions, q.QuestionID);

    openEditRow(page, kQuestions, q.QuestionID);
    writeEditSelect(page, "client_id", q.ClientID, choices.clients);
    writeEditSelect(page, "customer_id", q.CustomerID, choices.customers);
    writeTextarea(page, "question", Text(q.Question));
    writeEditSelect(page, "status", q.Status, kStatusOptions);
    closeEditRow(page);
}

// Ids, not names, and no answers.
void writeQuestionView(HtmlWriter& page, const db::Question& q) {
    openView(page, web::Markup("Question"));
    writeParagraph(page, "Client ID: ", Number(q.ClientID));
    writeParagraph(page, "Customer ID: ", Number(q.CustomerID));
    writeParagraph(page, "Question: ", Text(q.Question));
    writeParagraph(page, "Status: ", Text(q.Status));
    closeView(page, kQuestions);
}

// The client, then the customer, must be the account's. The question is
// stamped now; only a create stores the stamp.
bool questionInAccount(App& app, web::ResponseWriter& w, std::int64_t accountID, db::Question& q) {
    q.Timestamp = unixNow();
    return clientAndCustomerInAccount(app, w, accountID, q);
}

// --- answers ------------------------------------------------------------------

constexpr PageKind kAnswers{
    .title = "Answers",
    .titleElement = "",
    .style = kEditFormAndRowStyle,
    .addCaption = "Add Answer",
    .prefix = "/answers",
    .formId = "answerForm",
    .listId = "answerList",
    .addFormSwap = " hx-swap=\"innerHTML\"",
    .submitCaption = "Add Answer",
    .headings =
        "<th>Client</th><th>Customer</th><th>Question</th><th>Answer</th><th>Status</th>"
        "<th>Actions</th>",
    .editRowPrefix = "editA",
    .editShows = "table-row",
    .editRowHidden = " class=\"edit-row\" style=\"display:none\"",
    .columns = "6",
};

// This page closes its table and document one tag a line.
constexpr web::Markup kAnswersClosing = "</tbody>\n</table>\n</body>\n</html>\n";

// The Customer cell: the name of the question's customer, "Unknown" when it
// is empty.
struct CustomerShown {
    const std::string& name;
};
HtmlWriter& operator<<(HtmlWriter& page, const CustomerShown& c) {
    if (c.name.empty()) return page << "Unknown";
    return page << Text(c.name);
}

// The Question cell and the edit select's current option: the joined text,
// else the page's own name for the question, else its id.
ChoiceName questionShown(const db::AnswerWithDetails& a, const Choices& questions) {
    if (!a.QuestionText.empty()) return {&a.QuestionText, a.QuestionID};
    return questions.name(a.QuestionID);
}

// The Client cell: the question's client's name, else the answer's own client id.
void writeAnswerRows(HtmlWriter& page, const db::AnswerWithDetails& a, const Choices& questions) {
    const ChoiceName question = questionShown(a, questions);
    writeCells(page, ChoiceName{&a.ClientName, a.ClientID}, CustomerShown{a.CustomerName}, question,
               Text(a.Answer), Text(a.Status));
    writeActions(page, kAnswers, a.AnswerID);

    openEditRow(page, kAnswers, a.AnswerID);
    writeEditSelect(page, "question_id", a.QuestionID, question, questions);
    writeTextarea(page, "answer", Text(a.Answer));
    closeEditRow(page);
}

// Shown even when its question is gone; neither the question's text nor the
// status.
void writeAnswerView(HtmlWriter& page, const db::Answer& a) {
    openView(page, web::Markup("Answer"));
    writeParagraph(page, "Question ID: ", Number(a.QuestionID));
    writeParagraph(page, "Answer: ", Text(a.Answer));
    closeView(page, kAnswers);
}

// The question must exist ("Question not found") and be of the account
// ("Invalid question"); the answer takes its client. An update keeps the
// client it has, and writes neither the stamp nor the status: a new answer
// is always active.
bool answeredInAccount(App& app, web::ResponseWriter& w, std::int64_t accountID, db::Answer& a) {
    a.Timestamp = unixNow();
    a.Status = "active";
    const auto question = app.store->records<db::Question>().clientOf(a.QuestionID);
    if (!question) {
        web::error(w, 400, "Question not found");
        return false;
    }
    a.ClientID = *question;
    return requireInAccount<db::Client>(app, w, accountID, a.ClientID, "Invalid question");
}

}  // namespace

void ListQuestions(App& app, web::ResponseWriter& w, web::Request& r) {
    listWithPicks(app, w, r, kQuestions, Offers::ClientsCustomers, writeQuestionAddControls,
                  writeQuestionRows);
}

void CreateQuestion(App& app, web::ResponseWriter& w, web::Request& r) {
    createRecord<db::Question>(app, w, r, questionInAccount);
}

void ViewQuestion(App& app, web::ResponseWriter& w, web::Request& r) {
    viewRecord(app, w, r, "Question not found", writeQuestionView);
}

void UpdateQuestion(App& app, web::ResponseWriter& w, web::Request& r) {
    updateRecord<db::Question>(app, w, r, questionInAccount);
}

// The question's answers stay; the answer list leaves them out from now on.
void DeleteQuestion(App& app, web::ResponseWriter& w, web::Request& r) {
    deleteRecord<db::Question>(app, w, r);
}

void ListAnswers(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto paging = readPaging(r);

    const auto answers = app.store->records<db::Answer>().list(
        {.accountID = *auth, .questionID = queryFilter(r, "question_id")}, paging);
    if (!answers) return answerStorageError(w, 500, answers.error());
    auto questions = app.store->records<db::Question>().list({.accountID = *auth}, paging);
    if (!questions) return answerStorageError(w, 500, questions.error());

    const Choices questionChoices = choicesOf(std::move(*questions));
    HtmlWriter addControls;
    writePickSelect(addControls, "question_id", "Select Question", questionChoices);
    addControls << "<textarea name=\"answer\" placeholder=\"Answer\" required></textarea>\n";
    sendList(
        w, kAnswers, addControls, *answers,
        [&](HtmlWriter& page, const db::AnswerWithDetails& a) {
            writeAnswerRows(page, a, questionChoices);
        },
        kAnswersClosing);
}

void CreateAnswer(App& app, web::ResponseWriter& w, web::Request& r) {
    createRecord<db::Answer>(app, w, r, answeredInAccount);
}

void ViewAnswer(App& app, web::ResponseWriter& w, web::Request& r) {
    viewRecord(app, w, r, "Answer not found", writeAnswerView);
}

void UpdateAnswer(App& app, web::ResponseWriter& w, web::Request& r) {
    updateRecord<db::Answer>(app, w, r, answeredInAccount);
}

void DeleteAnswer(App& app, web::ResponseWriter& w, web::Request& r) {
    deleteRecord<db::Answer>(app, w, r);
}

}  // namespace crm::handlers
