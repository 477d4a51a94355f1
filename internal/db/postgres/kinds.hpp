/*
 * Supplies, as compile-time text and stateless helpers, the SQL that differs from one record kind
 * to the next: insert, update and select statements, the account scope, list conditions and
 * ordering. A generic store appends a WHERE part to the update or select text, binds the arrays
 * from insertValues or updateValues to the ? marks from left to right, and hands result rows to
 * read. A column added to a statement must therefore be added at the same position in the matching
 * array or scan call, and the compiler does not check that the two agree.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/db/postgres/connection.hpp"
#include "internal/db/record_store.hpp"
#include "internal/db/records.hpp"

namespace crm::db::postgres {

// An optional filter of a list: a fixed fragment with one placeholder,
// applied only when its value is greater than 0.
struct Condition {
    // Only a view: the text must outlive the condition, which holds for the literals used here. It
    // carries exactly one ?, since one value is bound for each condition applied.
    std::string_view sql;
    // Bound to the fragment's placeholder. 0 means the filter was not asked for, so the fragment
    // and its value are both left out and the remaining placeholders stay aligned.
    std::int64_t value;
};

// Each record kind's columns, as in the SQLite store, with orderings that
// break ties by the id, newest first: the order the file's indexes give
// them, which this engine would otherwise leave open.

inline constexpr std::string_view kClientIs = "client_id = ?";
// Applies to tables that have a customer_id column of their own; in this header only the
// scheduling list uses it.
inline constexpr std::string_view kCustomerIs = "customer_id = ?";
// Reaches the account through the row's client_id, for tables that have no account_id column. The
// subquery yields the ids of the account's clients, so a row whose client belongs to another
// account does not match. Its single ? takes the account id, which lets the same text serve as a
// list condition and as the tail of a statement on one row.
inline constexpr std::string_view kClientOfAccount =
    "client_id IN (SELECT client_id FROM clients WHERE account_id = ?)";

// The one kind whose table holds account_id itself, so its scope is a plain comparison instead of
// a subquery. The names of the static members are the interface the templates rely on: the other
// kinds repeat them with their own text.
struct ClientColumns {
    using Record = Client;
    // Used to build the delete, find and client lookup statements. The select, insert and update
    // texts spell the table name themselves, so a rename has to change them too.
    static constexpr std::string_view kTable = "clients";
    // Unqualified, as it is placed in statements that read a single table.
    static constexpr std::string_view kKey = "client_id";
    static constexpr std::string_view kScope = "account_id = ?";
    // Ends after the SET list on purpose: the caller appends the WHERE part with the key and the
    // scope. On its own this text would change every row of the table. The created_at column is
    // left out, so the ordering of lists survives an update.
    static constexpr std::string_view kUpdate =
        "UPDATE clients SET name = ?, phone = ?, email = ?, address = ?, notes = ?";
    // RETURNING makes the insert yield one row with the generated id, which the store copies into
    // the record.
    static constexpr std::string_view kInsert =
        "INSERT INTO clients (account_id, name, phone, email, address, notes, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING client_id";
    // The four optional columns are turned from NULL into an empty string before they are read, so
    // a client without a phone and one with an empty phone look the same to callers. The column
    // order is the one read expects.
    static constexpr std::string_view kSelect =
        "SELECT client_id, account_id, name, COALESCE(phone,''), COALESCE(email,''), "
        "COALESCE(address,''), COALESCE(notes,''), created_at FROM clients";
    // Goes before the first condition that applies; later ones are joined with AND. When no
    // condition applies it is not written at all.
    static constexpr std::string_view kJoin = " WHERE ";
    // The id settles ties: of two clients created at the same moment with ids 7 and 9, 9 comes
    // first. Without it their order could change between queries, and a row could show up on two
    // pages or on none.
    static constexpr std::string_view kOrder = " ORDER BY created_at DESC, client_id DESC";
    // Pointer to the member that holds the id, so generic code can set it after an insert without
    // knowing the record's type.
    static constexpr std::int64_t Record::*kId = &Client::ClientID;

    // Seven values for the seven placeholders of kInsert, in the same order. The id is absent
    // because the database assigns it.
    static std::array<Value, 7> insertValues(const Client& c) {
        return {toValue(c.AccountID), toValue(c.Name),  toValue(c.Phone),    toValue(c.Email),
                toValue(c.Address),   toValue(c.Notes), toValue(c.CreatedAt)};
    }
    // Five values for the SET list only. The id and the account are appended after them by the
    // caller, as the sixth and seventh.
    static std::array<Value, 5> updateValues(const Client& c) {
        return {toValue(c.Name), toValue(c.Phone), toValue(c.Email), toValue(c.Address),
                toValue(c.Notes)};
    }
    // Scans by position, not by column name, so the arguments follow the order of kSelect.
    static Err read(Rows& rows, Client& c) {
        return rows.scan(c.ClientID, c.AccountID, c.Name, c.Phone, c.Email, c.Address, c.Notes,
                         c.CreatedAt);
    }
    static std::vector<Condition> conditions(const ListFilter& f) {
        return {{kScope, f.accountID}};
    }
};

// A customer belongs to a client, and only through that client to an account, hence the subquery
// as its scope.
struct CustomerColumns {
    using Record = Customer;
    static constexpr std::string_view kTable = "customers";
    static constexpr std::string_view kKey = "customer_id";
    static constexpr std::string_view kScope = kClientOfAccount;
    // The client is part of the SET list, so an update writes client_id along with the rest;
    // callers must pass the wanted client and not leave it at 0.
    static constexpr std::string_view kUpdate =
        "UPDATE customers SET client_id = ?, name = ?, phone = ?, birth_date = ?, "
        "instagram = ?";
    static constexpr std::string_view kInsert =
        "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?) RETURNING customer_id";
    static constexpr std::string_view kSelect =
        "SELECT customer_id, client_id, name, phone, birth_date, instagram, created_at "
        "FROM customers";
    static constexpr std::string_view kJoin = " WHERE ";
    static constexpr std::string_view kOrder = " ORDER BY created_at DESC, customer_id DESC";
    static constexpr std::int64_t Record::*kId = &Customer::CustomerID;

    static std::array<Value, 6> insertValues(const Customer& c) {
        return {toValue(c.ClientID),  toValue(c.Name),      toValue(c.Phone),
                toValue(c.BirthDate), toValue(c.Instagram), toValue(c.CreatedAt)};
    }
    static std::array<Value, 5> updateValues(const Customer& c) {
        return {toValue(c.ClientID), toValue(c.Name), toValue(c.Phone), toValue(c.BirthDate),
                toValue(c.Instagram)};
    }
    static Err read(Rows& rows, Customer& c) {
        return rows.scan(c.CustomerID, c.ClientID, c.Name, c.Phone, c.BirthDate, c.Instagram,
                         c.CreatedAt);
    }
    // With clientID 5 and accountID 2 the list reads "WHERE client_id = ? AND client_id IN (...)",
    // bound as 5, then 2. With clientID 0 only the account condition remains.
    static std::vector<Condition> conditions(const ListFilter& f) {
        return {{kClientIs, f.clientID}, {kScope, f.accountID}};
    }
};

struct ServiceColumns {
    using Record = Service;
    static constexpr std::string_view kTable = "services";
    static constexpr std::string_view kKey = "service_id";
    static constexpr std::string_view kScope = kClientOfAccount;
    static constexpr std::string_view kUpdate =
        "UPDATE services SET client_id = ?, name = ?, price = ?, description = ?, "
        "duration = ?";
    static constexpr std::string_view kInsert =
        "INSERT INTO services (client_id, name, price, description, duration, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?) RETURNING service_id";
    static constexpr std::string_view kSelect =
        "SELECT service_id, client_id, name, price, description, duration, created_at "
        "FROM services";
    static constexpr std::string_view kJoin = " WHERE ";
    static constexpr std::string_view kOrder = " ORDER BY created_at DESC, service_id DESC";
    static constexpr std::int64_t Record::*kId = &Service::ServiceID;

    static std::array<Value, 6> insertValues(const Service& s) {
        return {toValue(s.ClientID),    toValue(s.Name),     toValue(s.Price),
                toValue(s.Description), toValue(s.Duration), toValue(s.CreatedAt)};
    }
    // The client comes first, as in the SET list; the creation time is not among the values, so
    // changing it in the record has no effect on the stored row.
    static std::array<Value, 5> updateValues(const Service& s) {
        return {toValue(s.ClientID), toValue(s.Name), toValue(s.Price), toValue(s.Description),
                toValue(s.Duration)};
    }
    static Err read(Rows& rows, Service& s) {
        return rows.scan(s.ServiceID, s.ClientID, s.Name, s.Price, s.Description, s.Duration,
                         s.CreatedAt);
    }
    static std::vector<Condition> conditions(const ListFilter& f) {
        return {{kClientIs, f.clientID}, {kScope, f.accountID}};
    }
};

// The table is called scheduling while its key is schedule_id, so neither name can be derived from
// the other.
struct ScheduleColumns {
    using Record = Schedule;
    static constexpr std::string_view kTable = "scheduling";
    static constexpr std::string_view kKey = "schedule_id";
    static constexpr std::string_view kScope = kClientOfAccount;
    static constexpr std::string_view kUpdate =
        "UPDATE scheduling SET client_id = ?, customer_id = ?, service_id = ?, plan_date = ?, "
        "time = ?, status = ?";
    static constexpr std::string_view kInsert =
        "INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, status, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING schedule_id";
    static constexpr std::string_view kSelect =
        "SELECT schedule_id, client_id, customer_id, service_id, plan_date, time, status, "
        "created_at FROM scheduling";
    static constexpr std::string_view kJoin = " WHERE ";
    // Dates are the text as typed, compared byte by byte as the file does:
    // an empty or missing one sorts last.
    static constexpr std::string_view kOrder =
        " ORDER BY plan_date COLLATE \"C\" DESC NULLS LAST, schedule_id DESC";
    static constexpr std::int64_t Record::*kId = &Schedule::ScheduleID;

    static std::array<Value, 7> insertValues(const Schedule& s) {
        return {toValue(s.ClientID), toValue(s.CustomerID), toValue(s.ServiceID),
                toValue(s.PlanDate), toValue(s.Time),       toValue(s.Status),
                toValue(s.CreatedAt)};
    }
    static std::array<Value, 6> updateValues(const Schedule& s) {
        return {toValue(s.ClientID), toValue(s.CustomerID), toValue(s.ServiceID),
                toValue(s.PlanDate), toValue(s.Time),       toValue(s.Status)};
    }
    static Err read(Rows& rows, Schedule& s) {
        return rows.scan(s.ScheduleID, s.ClientID, s.CustomerID, s.ServiceID, s.PlanDate, s.Time,
                         s.Status, s.CreatedAt);
    }
    // The only kind here that can also be narrowed to a customer. With accountID 2, clientID 0 and
    // customerID 9, the middle condition drops out and the values bound are 2, then 9.
    static std::vector<Condition> conditions(const ListFilter& f) {
        return {{kScope, f.accountID}, {kClientIs, f.clientID}, {kCustomerIs, f.customerID}};
    }
};

struct PaymentColumns {
    using Record = Payment;
    static constexpr std::string_view kTable = "payments";
    static constexpr std::string_view kKey = "payment_id";
    static constexpr std::string_view kScope = kClientOfAccount;
    static constexpr std::string_view kUpdate =
        "UPDATE payments SET client_id = ?, customer_id = ?, has_paid = ?, amount = ?, "
        "payment_date = ?, payment_method = ?";
    // Has eight placeholders against six in the update: schedule_id and created_at are written
    // only here.
    static constexpr std::string_view kInsert =
        "INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, "
        "payment_date, payment_method, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
        "RETURNING payment_id";
    static constexpr std::string_view kSelect =
        "SELECT payment_id, client_id, customer_id, schedule_id, has_paid, amount, payment_date, "
        "payment_method, created_at FROM payments";
    static constexpr std::string_view kJoin = " WHERE ";
    static constexpr std::string_view kOrder = " ORDER BY created_at DESC, payment_id DESC";
    static constexpr std::int64_t Record::*kId = &Payment::PaymentID;

    static std::array<Value, 8> insertValues(const Payment& p) {
        return {toValue(p.ClientID),      toValue(p.CustomerID), toValue(p.ScheduleID),
                toValue(p.HasPaid),       toValue(p.Amount),     toValue(p.PaymentDate),
                toValue(p.PaymentMethod), toValue(p.CreatedAt)};
    }
    // The appointment stays as it was.
    static std::array<Value, 6> updateValues(const Payment& p) {
        return {toValue(p.ClientID), toValue(p.CustomerID),  toValue(p.HasPaid),
                toValue(p.Amount),   toValue(p.PaymentDate), toValue(p.PaymentMethod)};
    }
    // Only a stored 1 counts as paid; a NULL there names the kind "int".
    static Err read(Rows& rows, Payment& p) {
        // Read as a number first, because the column holds an integer and the record a flag.
        // Starting from 0 leaves the payment unpaid if the scan stops before it reaches this
        // column.
        int hasPaid = 0;
        Err err = rows.scan(p.PaymentID, p.ClientID, p.CustomerID, p.ScheduleID, hasPaid, p.Amount,
                            p.PaymentDate, p.PaymentMethod, p.CreatedAt);
        // A stored 0 or 2 both give false. The flag is set even when the scan failed, so the
        // returned error has to be looked at before the record is used.
        p.HasPaid = hasPaid == 1;
        return err;
    }
    static std::vector<Condition> conditions(const ListFilter& f) {
        return {{kScope, f.accountID}, {kClientIs, f.clientID}};
    }
};

struct QuestionColumns {
    using Record = Question;
    static constexpr std::string_view kTable = "questions";
    static constexpr std::string_view kKey = "question_id";
    static constexpr std::string_view kScope = kClientOfAccount;
    static constexpr std::string_view kUpdate =
        "UPDATE questions SET client_id = ?, customer_id = ?, question = ?, status = ?";
    static constexpr std::string_view kInsert =
        "INSERT INTO questions (client_id, customer_id, question, timestamp, status, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?) RETURNING question_id";
    static constexpr std::string_view kSelect =
        "SELECT question_id, client_id, customer_id, question, timestamp, status, created_at "
        "FROM questions";
    static constexpr std::string_view kJoin = " WHERE ";
    static constexpr std::string_view kOrder = " ORDER BY created_at DESC, question_id DESC";
    static constexpr std::int64_t Record::*kId = &Question::QuestionID;

    // The timestamp sits between the question and the status here, but is missing from the update,
    // so status is the fifth value in one array and the fourth in the other.
    static std::array<Value, 6> insertValues(const Question& q) {
        return {toValue(q.ClientID),  toValue(q.CustomerID), toValue(q.Question),
                toValue(q.Timestamp), toValue(q.Status),     toValue(q.CreatedAt)};
    }
    // The timestamp stays as it was.
    static std::array<Value, 4> updateValues(const Question& q) {
        return {toValue(q.ClientID), toValue(q.CustomerID), toValue(q.Question), toValue(q.Status)};
    }
    static Err read(Rows& rows, Question& q) {
        return rows.scan(q.QuestionID, q.ClientID, q.CustomerID, q.Question, q.Timestamp, q.Status,
                         q.CreatedAt);
    }
    static std::vector<Condition> conditions(const ListFilter& f) {
        return {{kScope, f.accountID}, {kClientIs, f.clientID}};
    }
};

// Serves the statements on single answers. It has no join word, ordering or conditions, because
// answers are listed through AnswerDetailColumns instead.
struct AnswerColumns {
    using Record = Answer;
    static constexpr std::string_view kTable = "answers";
    static constexpr std::string_view kKey = "answer_id";
    static constexpr std::string_view kScope = kClientOfAccount;
    static constexpr std::string_view kUpdate = "UPDATE answers SET question_id = ?, answer = ?";
    static constexpr std::string_view kInsert =
        "INSERT INTO answers (client_id, question_id, answer, timestamp, status, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?) RETURNING answer_id";
    static constexpr std::string_view kSelect =
        "SELECT answer_id, client_id, question_id, answer, timestamp, status, created_at "
        "FROM answers";
    static constexpr std::int64_t Record::*kId = &Answer::AnswerID;

    static std::array<Value, 6> insertValues(const Answer& a) {
        return {toValue(a.ClientID),  toValue(a.QuestionID), toValue(a.Answer),
                toValue(a.Timestamp), toValue(a.Status),     toValue(a.CreatedAt)};
    }
    // The client, timestamp and status stay as they were.
    static std::array<Value, 2> updateValues(const Answer& a) {
        return {toValue(a.QuestionID), toValue(a.Answer)};
    }
    static Err read(Rows& rows, Answer& a) {
        return rows.scan(a.AnswerID, a.ClientID, a.QuestionID, a.Answer, a.Timestamp, a.Status,
                         a.CreatedAt);
    }
};

// The answers list: the account is reached through the answer's question,
// and the select text carries that condition itself.
struct AnswerDetailColumns {
    using Record = AnswerWithDetails;
    // These are inner joins: an answer appears only if its question exists and that question's
    // customer and client exist too. The client name is that of the question's client, while
    // a.client_id is the answer's own. The one ? must be bound before the value of any condition
    // added later.
    static constexpr std::string_view kSelect =
        "SELECT a.answer_id, a.client_id, a.question_id, a.answer, a.timestamp, a.status, "
        "a.created_at, c.name, cu.name, q.question "
        "FROM answers a "
        "JOIN questions q ON a.question_id = q.question_id "
        "JOIN customers cu ON q.customer_id = cu.customer_id "
        "JOIN clients c ON q.client_id = c.client_id "
        "WHERE c.account_id = ?";
    // The select text already contains its WHERE, so even the first extra condition has to start
    // with AND.
    static constexpr std::string_view kJoin = " AND ";
    // Qualified with the alias because the joined tables have a created_at column as well, and the
    // bare name would be ambiguous.
    static constexpr std::string_view kOrder = " ORDER BY a.created_at DESC, a.answer_id DESC";

    // The first seven fields are those of a plain answer; the last three take the client name,
    // customer name and question text from the joined tables.
    static Err read(Rows& rows, AnswerWithDetails& a) {
        return rows.scan(a.AnswerID, a.ClientID, a.QuestionID, a.Answer, a.Timestamp, a.Status,
                         a.CreatedAt, a.ClientName, a.CustomerName, a.QuestionText);
    }
};

}  // namespace crm::db::postgres
