#include "internal/handlers/questions.hpp"

#include <string>
#include <utility>

#include "internal/handlers/record_actions.hpp"
#include "internal/handlers/record_page.hpp"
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

void writeQuestionRows(HtmlWriter& page, const db::Question& q, const Choices& clients,
                       const Choices& customers) {
    writeCells(page, clients.name(q.ClientID), customers.name(q.CustomerID), Text(q.Question),
               Text(q.Status));
    writeActions(page, kQuestions, q.QuestionID);

    openEditRow(page, kQuestions, q.QuestionID);
    writeEditSelect(page, "client_id", q.ClientID, clients);
    writeEditSelect(page, "customer_id", q.CustomerID, customers);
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

// The create and update forms. The timestamp is only stored by a create.
db::Question questionFromForm(web::Request& r) {
    db::Question q;
    q.ClientID = formInt(r, "client_id");
    q.CustomerID = formInt(r, "customer_id");
    q.Question = r.formValue("question");
    q.Status = r.formValue("status");
    q.Timestamp = unixNow();
    return q;
}

// The client, then the customer, must be the account's.
bool clientAndCustomerInAccount(App& app, web::ResponseWriter& w, std::int64_t accountID,
                                const db::Question& q) {
    return requireInAccount<db::Client>(app, w, accountID, q.ClientID) &&
           requireInAccount<db::Customer>(app, w, accountID, q.CustomerID);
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

// The create and update forms. A new answer is always active; an update
// writes only the question and the text.
db::Answer answerFromForm(web::Request& r) {
    db::Answer a;
    a.QuestionID = formInt(r, "question_id");
    a.Answer = r.formValue("answer");
    a.Timestamp = unixNow();
    a.Status = "active";
    return a;
}

// The question must exist ("Question not found") and be of the account
// ("Invalid question"); the answer takes its client. An update keeps the
// client it has.
bool questionInAccount(App& app, web::ResponseWriter& w, std::int64_t accountID, db::Answer& a) {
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
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto paging = readPaging(r);
    const db::ListFilter filter{.accountID = *auth, .clientID = queryFilter(r, "client_id")};

    const auto questions = app.store->records<db::Question>().list(filter, paging);
    if (!questions) return answerStorageError(w, 500, questions.error());
    auto clients = app.store->records<db::Client>().list({.accountID = *auth}, paging);
    if (!clients) return answerStorageError(w, 500, clients.error());
    auto customers = app.store->records<db::Customer>().list(filter, paging);
    if (!customers) return answerStorageError(w, 500, customers.error());

    const Choices clientChoices = choicesOf(std::move(*clients));
    const Choices customerChoices = choicesOf(std::move(*customers));
    HtmlWriter addControls;
    writePickSelect(addControls, "client_id", "Select Client", clientChoices);
    writePickSelect(addControls, "customer_id", "Select Customer", customerChoices);
    addControls << "<textarea name=\"question\" placeholder=\"Question\" required></textarea>\n"
                << "<select name=\"status\">" << kStatusOptions << "</select>\n";
    sendList(w, kQuestions, addControls, *questions, [&](HtmlWriter& page, const db::Question& q) {
        writeQuestionRows(page, q, clientChoices, customerChoices);
    });
}

void CreateQuestion(App& app, web::ResponseWriter& w, web::Request& r) {
    createRecord(app, w, r, questionFromForm, clientAndCustomerInAccount);
}

void ViewQuestion(App& app, web::ResponseWriter& w, web::Request& r) {
    viewRecord(app, w, r, "Question not found", writeQuestionView);
}

void UpdateQuestion(App& app, web::ResponseWriter& w, web::Request& r) {
    updateRecord(app, w, r, questionFromForm, clientAndCustomerInAccount);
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
    createRecord(app, w, r, answerFromForm, questionInAccount);
}

void ViewAnswer(App& app, web::ResponseWriter& w, web::Request& r) {
    viewRecord(app, w, r, "Answer not found", writeAnswerView);
}

void UpdateAnswer(App& app, web::ResponseWriter& w, web::Request& r) {
    updateRecord(app, w, r, answerFromForm, questionInAccount);
}

void DeleteAnswer(App& app, web::ResponseWriter& w, web::Request& r) {
    deleteRecord<db::Answer>(app, w, r);
}

}  // namespace crm::handlers
