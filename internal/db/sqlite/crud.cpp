/*
 * Maps each kind of record to its SQL and runs the create, read, update, delete and list
 * operations over them. A columns struct pairs statement texts with the functions that supply the
 * bound values and read a row back; the two sides match by position alone. The generic helpers
 * such as insertRow, getRow and listRows take that struct as a template argument. Operations by id
 * find it through ColumnsOf, while the lists name it directly and add their own conditions. Apart
 * from the inserts and ClientOf, each operation hands the account id down along with the struct
 * that says how to test it.
 */
#include "internal/db/sqlite/crud.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "internal/db/sqlite/record_query.hpp"

namespace crm::db::sqlite {
namespace {

// Condition fragments shared by the lists of records that hang off a client.
constexpr std::string_view kClientIs = "client_id = ?";
// Holds exactly one placeholder, as each condition here does, because a list pairs one condition
// with one value.
constexpr std::string_view kCustomerIs = "customer_id = ?";
// Limits a row to an account through its client, since these tables store no account of their own.
// The inner client_id is the one of clients, the outer one that of the table being queried. When
// the client row is gone the test fails, so its leftover records are out of reach for every
// account.
constexpr std::string_view kClientOfAccount =
    "client_id IN (SELECT client_id FROM clients WHERE account_id = ?)";

// The spaces at the edges matter: the select texts end right after a table name or placeholder, so
// a fragment without them would run into the word before it.
constexpr std::string_view kWhere = " WHERE ";
// Unqualified, so it suits selects from a single table; the joined answer list needs its own order
// because created_at occurs in more than one of its tables.
constexpr std::string_view kNewestFirst = " ORDER BY created_at DESC";

// Clients store account_id themselves, so their scope is a plain comparison where the other kinds
// go through a subquery.
struct ClientColumns {
    using Record = Client;
    static constexpr std::string_view kTable = "clients";
    static constexpr std::string_view kKey = "client_id";
    static constexpr std::string_view kScope = "account_id = ?";
    // Ends before any WHERE and would rewrite every row if run as it stands; the id and account
    // conditions have to follow it, their values bound after the five set here. account_id is not
    // among the columns, so an update cannot move a client to another account.
    static constexpr std::string_view kUpdate =
        "UPDATE clients SET name = ?, phone = ?, email = ?, address = ?, notes = ?";
    static constexpr std::string_view kInsert =
        "INSERT INTO clients (account_id, name, phone, email, address, notes, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)";
    // Sign-up leaves the four optional texts NULL; they list as empty texts.
    static constexpr std::string_view kSelect =
        "SELECT client_id, account_id, name, COALESCE(phone,''), COALESCE(email,''), "
        "COALESCE(address,''), COALESCE(notes,''), created_at FROM clients";
    // Introduces the first condition of a list. It is kept apart from kSelect because a list whose
    // filters are all dropped has no WHERE at all.
    static constexpr std::string_view kJoin = kWhere;
    static constexpr std::string_view kOrder = kNewestFirst;
    // Tells the generic insert which field receives the new id, as the id's field has a different
    // name in each record.
    static constexpr std::int64_t Record::*kId = &Client::ClientID;

    // One value for each placeholder of kInsert, in its column order. The compiler checks neither
    // the count nor the order against the text: swapping Phone and Email would compile and store
    // each in the other's column. created_at comes from the record, so the caller sets it before
    // Create.
    static std::array<Value, 7> insertValues(const Client& c) {
        return {toValue(c.AccountID), toValue(c.Name),  toValue(c.Phone),    toValue(c.Email),
                toValue(c.Address),   toValue(c.Notes), toValue(c.CreatedAt)};
    }
    // Five values for the five placeholders of kUpdate. The id and account stay out, since they
    // belong to the conditions that follow the text.
    static std::array<Value, 5> updateValues(const Client& c) {
        return {toValue(c.Name), toValue(c.Phone), toValue(c.Email), toValue(c.Address),
                toValue(c.Notes)};
    }
    // Fills the fields in the order of kSelect, so a column added there needs its field at the
    // same place here.
    static Err read(Rows& rows, Client& c) {
        return rows.scan(c.ClientID, c.AccountID, c.Name, c.Phone, c.Email, c.Address, c.Notes,
                         c.CreatedAt);
    }
};

// A customer belongs to a client and reaches the account only through it, hence the subquery as
// scope.
struct CustomerColumns {
    using Record = Customer;
    static constexpr std::string_view kTable = "customers";
    static constexpr std::string_view kKey = "customer_id";
    static constexpr std::string_view kScope = kClientOfAccount;
    // client_id is among the changeable columns, so an update can hand the customer to another
    // client; created_at is not, which keeps its place in the newest-first list.
    static constexpr std::string_view kUpdate =
        "UPDATE customers SET client_id = ?, name = ?, phone = ?, birth_date = ?, "
        "instagram = ?";
    static constexpr std::string_view kInsert =
        "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?)";
    // The optional columns are read without COALESCE, unlike those of a client, so a NULL in one
    // of them is an error of the read and not an empty text.
    static constexpr std::string_view kSelect =
        "SELECT customer_id, client_id, name, phone, birth_date, instagram, created_at "
        "FROM customers";
    static constexpr std::string_view kJoin = kWhere;
    static constexpr std::string_view kOrder = kNewestFirst;
    static constexpr std::int64_t Record::*kId = &Customer::CustomerID;

    // Six values against the six placeholders of kInsert; the id is left for the engine to assign.
    static std::array<Value, 6> insertValues(const Customer& c) {
        return {toValue(c.ClientID),  toValue(c.Name),      toValue(c.Phone),
                toValue(c.BirthDate), toValue(c.Instagram), toValue(c.CreatedAt)};
    }
    static std::array<Value, 5> updateValues(const Customer& c) {
        return {toValue(c.ClientID), toValue(c.Name), toValue(c.Phone), toValue(c.BirthDate),
                toValue(c.Instagram)};
    }
    // Starts with the record's own id and then the client's, as kSelect does. Both are integers,
    // so swapping them would go unnoticed by the compiler and by the engine.
    static Err read(Rows& rows, Customer& c) {
        return rows.scan(c.CustomerID, c.ClientID, c.Name, c.Phone, c.BirthDate, c.Instagram,
                         c.CreatedAt);
    }
};

// Built like the customer columns: scope through the client, every column but the id and
// created_at changeable.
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
        "VALUES (?, ?, ?, ?, ?, ?)";
    static constexpr std::string_view kSelect =
        "SELECT service_id, client_id, name, price, description, duration, created_at "
        "FROM services";
    static constexpr std::string_view kJoin = kWhere;
    static constexpr std::string_view kOrder = kNewestFirst;
    static constexpr std::int64_t Record::*kId = &Service::ServiceID;

    // Price and duration stand at the third and fifth places, on either side of the description,
    // as in kInsert.
    static std::array<Value, 6> insertValues(const Service& s) {
        return {toValue(s.ClientID),    toValue(s.Name),     toValue(s.Price),
                toValue(s.Description), toValue(s.Duration), toValue(s.CreatedAt)};
    }
    // The insert's values without the last one, created_at. Adding a changeable column means
    // extending kUpdate, kInsert, kSelect and the three functions together.
    static std::array<Value, 5> updateValues(const Service& s) {
        return {toValue(s.ClientID), toValue(s.Name), toValue(s.Price), toValue(s.Description),
                toValue(s.Duration)};
    }
    static Err read(Rows& rows, Service& s) {
        return rows.scan(s.ServiceID, s.ClientID, s.Name, s.Price, s.Description, s.Duration,
                         s.CreatedAt);
    }
};

// Appointments live in the table named scheduling, although the record type and its key say
// schedule.
struct ScheduleColumns {
    using Record = Schedule;
    static constexpr std::string_view kTable = "scheduling";
    static constexpr std::string_view kKey = "schedule_id";
    static constexpr std::string_view kScope = kClientOfAccount;
    // Sets six columns, so the values of the conditions appended to it start at the seventh
    // placeholder.
    static constexpr std::string_view kUpdate =
        "UPDATE scheduling SET client_id = ?, customer_id = ?, service_id = ?, plan_date = ?, "
        "time = ?, status = ?";
    static constexpr std::string_view kInsert =
        "INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, status, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)";
    static constexpr std::string_view kSelect =
        "SELECT schedule_id, client_id, customer_id, service_id, plan_date, time, status, "
        "created_at FROM scheduling";
    static constexpr std::string_view kJoin = kWhere;
    // Dates are the text as typed: compared byte by byte, an empty one sorts last.
    static constexpr std::string_view kOrder = " ORDER BY plan_date DESC";
    static constexpr std::int64_t Record::*kId = &Schedule::ScheduleID;

    // The first three values are all ids of the same type; their order, client, customer, service,
    // is kept only by matching kInsert.
    static std::array<Value, 7> insertValues(const Schedule& s) {
        return {toValue(s.ClientID), toValue(s.CustomerID), toValue(s.ServiceID),
                toValue(s.PlanDate), toValue(s.Time),       toValue(s.Status),
                toValue(s.CreatedAt)};
    }
    static std::array<Value, 6> updateValues(const Schedule& s) {
        return {toValue(s.ClientID), toValue(s.CustomerID), toValue(s.ServiceID),
                toValue(s.PlanDate), toValue(s.Time),       toValue(s.Status)};
    }
    // Four integer ids lead the row, the appointment's own first, followed by the texts in the
    // order of kSelect.
    static Err read(Rows& rows, Schedule& s) {
        return rows.scan(s.ScheduleID, s.ClientID, s.CustomerID, s.ServiceID, s.PlanDate, s.Time,
                         s.Status, s.CreatedAt);
    }
};

// The insert takes eight values and the update six: schedule_id and created_at are written once
// and then left alone.
struct PaymentColumns {
    using Record = Payment;
    static constexpr std::string_view kTable = "payments";
    static constexpr std::string_view kKey = "payment_id";
    static constexpr std::string_view kScope = kClientOfAccount;
    // Leaves out schedule_id, so has_paid is the third placeholder here but the fourth in kInsert.
    // The two value lists differ in the same way and cannot be derived from each other by cutting
    // off the end.
    static constexpr std::string_view kUpdate =
        "UPDATE payments SET client_id = ?, customer_id = ?, has_paid = ?, amount = ?, "
        "payment_date = ?, payment_method = ?";
    static constexpr std::string_view kInsert =
        "INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, "
        "payment_date, payment_method, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    static constexpr std::string_view kSelect =
        "SELECT payment_id, client_id, customer_id, schedule_id, has_paid, amount, payment_date, "
        "payment_method, created_at FROM payments";
    static constexpr std::string_view kJoin = kWhere;
    static constexpr std::string_view kOrder = kNewestFirst;
    static constexpr std::int64_t Record::*kId = &Payment::PaymentID;

    // HasPaid is stored as 1 or 0 through boolToInt, the form that read() turns back into a bool.
    static std::array<Value, 8> insertValues(const Payment& p) {
        return {toValue(p.ClientID),           toValue(p.CustomerID), toValue(p.ScheduleID),
                toValue(boolToInt(p.HasPaid)), toValue(p.Amount),     toValue(p.PaymentDate),
                toValue(p.PaymentMethod),      toValue(p.CreatedAt)};
    }
    // The appointment stays as it was.
    static std::array<Value, 6> updateValues(const Payment& p) {
        return {toValue(p.ClientID), toValue(p.CustomerID),  toValue(boolToInt(p.HasPaid)),
                toValue(p.Amount),   toValue(p.PaymentDate), toValue(p.PaymentMethod)};
    }
    // has_paid goes through an int so that a NULL there names the kind "int",
    // and only a stored 1 counts as paid.
    static Err read(Rows& rows, Payment& p) {
        // Starts at 0 so that a scan which fails before reaching this column leaves the payment
        // unpaid rather than reading an unset variable.
        int hasPaid = 0;
        Err err = rows.scan(p.PaymentID, p.ClientID, p.CustomerID, p.ScheduleID, hasPaid, p.Amount,
                            p.PaymentDate, p.PaymentMethod, p.CreatedAt);
        // Runs even after a failed scan; the caller learns of the failure from err. A stored 2
        // reads as false, and writing that record back with an update then stores 0.
        p.HasPaid = hasPaid == 1;
        return err;
    }
};

// The insert takes six values, the update four: the timestamp and created_at keep what they were
// given at creation.
struct QuestionColumns {
    using Record = Question;
    static constexpr std::string_view kTable = "questions";
    static constexpr std::string_view kKey = "question_id";
    static constexpr std::string_view kScope = kClientOfAccount;
    // The placeholders run client, customer, question, status. In kInsert the timestamp stands
    // between the last two, so status is fourth here and fifth there.
    static constexpr std::string_view kUpdate =
        "UPDATE questions SET client_id = ?, customer_id = ?, question = ?, status = ?";
    static constexpr std::string_view kInsert =
        "INSERT INTO questions (client_id, customer_id, question, timestamp, status, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?)";
    static constexpr std::string_view kSelect =
        "SELECT question_id, client_id, customer_id, question, timestamp, status, created_at "
        "FROM questions";
    static constexpr std::string_view kJoin = kWhere;
    static constexpr std::string_view kOrder = kNewestFirst;
    static constexpr std::int64_t Record::*kId = &Question::QuestionID;

    static std::array<Value, 6> insertValues(const Question& q) {
        return {toValue(q.ClientID),  toValue(q.CustomerID), toValue(q.Question),
                toValue(q.Timestamp), toValue(q.Status),     toValue(q.CreatedAt)};
    }
    // The timestamp stays as it was.
    static std::array<Value, 4> updateValues(const Question& q) {
        return {toValue(q.ClientID), toValue(q.CustomerID), toValue(q.Question), toValue(q.Status)};
    }
    // Question here is the text field of the record, which shares its name with the type; it
    // receives the fourth column.
    static Err read(Rows& rows, Question& q) {
        return rows.scan(q.QuestionID, q.ClientID, q.CustomerID, q.Question, q.Timestamp, q.Status,
                         q.CreatedAt);
    }
};

// Answers are listed through AnswerDetailColumns; these read one answer.
struct AnswerColumns {
    using Record = Answer;
    static constexpr std::string_view kSelect =
        "SELECT answer_id, client_id, question_id, answer, timestamp, status, created_at "
        "FROM answers";
    static constexpr std::string_view kTable = "answers";
    static constexpr std::string_view kKey = "answer_id";
    // Tests the answer's own client_id, whereas the detailed list goes through the question's
    // client. If the two clients belong to different accounts, an answer can be listed under one
    // account and be reachable by id only under the other.
    static constexpr std::string_view kScope = kClientOfAccount;
    static constexpr std::string_view kUpdate = "UPDATE answers SET question_id = ?, answer = ?";
    static constexpr std::string_view kInsert =
        "INSERT INTO answers (client_id, question_id, answer, timestamp, status, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?)";
    static constexpr std::int64_t Record::*kId = &Answer::AnswerID;

    // The client comes from the record itself and is not looked up from the question, so the
    // caller must set ClientID to agree with QuestionID.
    static std::array<Value, 6> insertValues(const Answer& a) {
        return {toValue(a.ClientID),  toValue(a.QuestionID), toValue(a.Answer),
                toValue(a.Timestamp), toValue(a.Status),     toValue(a.CreatedAt)};
    }
    // The client, timestamp and status stay as they were.
    static std::array<Value, 2> updateValues(const Answer& a) {
        return {toValue(a.QuestionID), toValue(a.Answer)};
    }
    // Reads the same seven columns that open the detailed list's row, without the three joined
    // names and texts.
    static Err read(Rows& rows, Answer& a) {
        return rows.scan(a.AnswerID, a.ClientID, a.QuestionID, a.Answer, a.Timestamp, a.Status,
                         a.CreatedAt);
    }
};

// The account is reached through the answer's question, so the client joined
// is the question's and not the one in the answer's own client_id. The select
// text carries the account condition itself, bound whatever its value.
struct AnswerDetailColumns {
    using Record = AnswerWithDetails;
    // These are inner joins, so an answer drops out of the list when its question, or that
    // question's customer or client, is missing. Columns carry a table alias because names such as
    // client_id, created_at and status occur in several of the joined tables and would be
    // ambiguous alone.
    static constexpr std::string_view kSelect =
        "\n\t\tSELECT"
        "\n\t\t\ta.answer_id, a.client_id, a.question_id, a.answer, a.timestamp, a.status, "
        "a.created_at,"
        "\n\t\t\tc.name as client_name,"
        "\n\t\t\tcu.name as customer_name,"
        "\n\t\t\tq.question as question_text"
        "\n\t\tFROM answers a"
        "\n\t\tJOIN questions q ON a.question_id = q.question_id"
        "\n\t\tJOIN customers cu ON q.customer_id = cu.customer_id"
        "\n\t\tJOIN clients c ON q.client_id = c.client_id"
        "\n\t\tWHERE c.account_id = ?";
    // The select already ends in a WHERE condition, so a further filter has to continue it; a
    // second WHERE would be a syntax error.
    static constexpr std::string_view kJoin = " AND ";
    static constexpr std::string_view kOrder = " ORDER BY a.created_at DESC";

    // The last three fields take the client's name, the customer's name and the question's text,
    // in that order. All are texts, so only the position tells them apart.
    static Err read(Rows& rows, AnswerWithDetails& a) {
        return rows.scan(a.AnswerID, a.ClientID, a.QuestionID, a.Answer, a.Timestamp, a.Status,
                         a.CreatedAt, a.ClientName, a.CustomerName, a.QuestionText);
    }
};

// The columns of each record kind that has operations on one record.
template <class T>
struct ColumnsOf;
// The general template has no body, so using an operation by id with a kind not listed here, such
// as AnswerWithDetails, fails to compile. Inheriting brings in the texts, the functions and Record
// unchanged.
template <>
struct ColumnsOf<Client> : ClientColumns {};
template <>
struct ColumnsOf<Customer> : CustomerColumns {};
template <>
struct ColumnsOf<Service> : ServiceColumns {};
template <>
struct ColumnsOf<Schedule> : ScheduleColumns {};
template <>
struct ColumnsOf<Payment> : PaymentColumns {};
template <>
struct ColumnsOf<Question> : QuestionColumns {};
template <>
struct ColumnsOf<Answer> : AnswerColumns {};

}  // namespace

// The overload is chosen by the record's type, and with it the columns. The record is taken by
// non-const reference because the new id is written into it.
Err Create(Client& c, Database& db) { return insertRow<ClientColumns>(c, db); }
Err Create(Customer& c, Database& db) { return insertRow<CustomerColumns>(c, db); }
Err Create(Service& s, Database& db) { return insertRow<ServiceColumns>(s, db); }
Err Create(Schedule& s, Database& db) { return insertRow<ScheduleColumns>(s, db); }
Err Create(Payment& p, Database& db) { return insertRow<PaymentColumns>(p, db); }
Err Create(Question& q, Database& db) { return insertRow<QuestionColumns>(q, db); }
Err Create(Answer& a, Database& db) { return insertRow<AnswerColumns>(a, db); }

// The account goes along with the id, so a record of another account gives the same no-rows error
// as an id that does not exist.
template <class T>
Result<T> GetByID(Database& db, std::int64_t accountID, std::int64_t id) {
    return getRow<ColumnsOf<T>>(db, accountID, id);
}

// The row is chosen by the `id` argument and not by the id field inside `values`, which
// updateValues never passes on. A form's record can therefore arrive without its id filled in.
template <class T>
Err UpdateByID(Database& db, std::int64_t accountID, std::int64_t id, const T& values) {
    return updateRow<ColumnsOf<T>>(db, accountID, id, values);
}

// Success does not prove that a row was removed: an unknown id, or one of another account, also
// succeeds. A caller that must tell these apart asks FindInAccount first.
template <class T>
Err DeleteByID(Database& db, std::int64_t accountID, std::int64_t id) {
    return deleteRow<ColumnsOf<T>>(db, accountID, id);
}

// Gives the check alone, for callers that need no record back, such as before storing a reference
// to it.
template <class T>
Err FindInAccount(Database& db, std::int64_t accountID, std::int64_t id) {
    return findInAccount<ColumnsOf<T>>(db, accountID, id);
}

// The header only declares these templates, so other sources link against the instances made here.
// A new kind needs a line below as well as its ColumnsOf entry; without the line its callers
// compile but do not link. List is absent because it is specialized by hand for each kind.
#define CRM_RECORD_OPERATIONS(T)                                                 \
    template Result<T> GetByID<T>(Database&, std::int64_t, std::int64_t);        \
    template Err UpdateByID<T>(Database&, std::int64_t, std::int64_t, const T&); \
    template Err DeleteByID<T>(Database&, std::int64_t, std::int64_t);           \
    template Err FindInAccount<T>(Database&, std::int64_t, std::int64_t);        \
    template Result<std::int64_t> ClientOf<T>(Database&, std::int64_t);
CRM_RECORD_OPERATIONS(Client)
CRM_RECORD_OPERATIONS(Customer)
CRM_RECORD_OPERATIONS(Service)
CRM_RECORD_OPERATIONS(Schedule)
CRM_RECORD_OPERATIONS(Payment)
CRM_RECORD_OPERATIONS(Question)
CRM_RECORD_OPERATIONS(Answer)
#undef CRM_RECORD_OPERATIONS

template <class T>
Result<std::int64_t> ClientOf(Database& db, std::int64_t id) {
    using Columns = ColumnsOf<T>;
    // Built once for each T, on the first call, and reused after that. For Answer it reads "SELECT
    // client_id FROM answers WHERE answer_id = ?". Only the constants of the columns struct enter
    // the text; the id is bound.
    static const std::string sql = "SELECT client_id FROM " + std::string(Columns::kTable) +
                                   " WHERE " + std::string(Columns::kKey) + " = ?";
    const std::array<Value, 1> values{id};
    auto row = db.queryRow<std::int64_t>(sql, values);
    // Covers both a missing record and an engine failure; the error is moved out unchanged, so the
    // caller can still tell which it was.
    if (!row) return std::move(row).error();
    return std::get<0>(*row);
}

// T is deduced from the last argument. Account and id come from the record, so both must be set:
// with the wrong account nothing changes and the call still succeeds.
Err Update(const Client& c, Database& db) { return UpdateByID(db, c.AccountID, c.ClientID, c); }

Err Delete(const Client& c, Database& db) {
    // The kind is spelled out because the arguments are only a database and two integers, from
    // which T cannot be deduced.
    return DeleteByID<Client>(db, c.AccountID, c.ClientID);
}

Result<Client> GetClientByID(Database& db, std::int64_t accountID, std::int64_t id) {
    return GetByID<Client>(db, accountID, id);
}

Result<std::vector<Client>> ListClients(Database& db, std::int64_t accountID, std::int64_t limit,
                                        std::int64_t offset) {
    // The empty second argument says that the select text has no placeholder of its own. With
    // accountID 7, limit 20 and offset 40, the list holds the clients of account 7 after the 40
    // newest, at most 20 of them.
    return listRows<ClientColumns>(db, {}, {{ClientColumns::kScope, accountID}}, limit, offset);
}

Result<std::vector<Customer>> ListCustomers(Database& db, std::int64_t accountID,
                                            std::int64_t clientID, std::int64_t limit,
                                            std::int64_t offset) {
    // Both conditions must hold, so a client of another account gives an empty list and not an
    // error. With clientID 0 the first condition drops out and the customers of all the account's
    // clients are listed.
    return listRows<CustomerColumns>(
        db, {}, {{kClientIs, clientID}, {CustomerColumns::kScope, accountID}}, limit, offset);
}

Result<std::vector<Service>> ListServices(Database& db, std::int64_t accountID,
                                          std::int64_t clientID, std::int64_t limit,
                                          std::int64_t offset) {
    // Each value travels with its condition, so when one is dropped its value goes too and the
    // remaining placeholders still line up.
    return listRows<ServiceColumns>(
        db, {}, {{kClientIs, clientID}, {ServiceColumns::kScope, accountID}}, limit, offset);
}

// The account condition leads here, unlike in the customer and service lists.
Result<std::vector<Schedule>> ListSchedules(Database& db, std::int64_t accountID,
                                            std::int64_t clientID, std::int64_t customerID,
                                            std::int64_t limit, std::int64_t offset) {
    // The client and customer filters are independent of each other. For account 7, client 0 and
    // customer 4, the client condition is dropped and the bound values are 7 and then 4, followed
    // by limit and offset.
    return listRows<ScheduleColumns>(
        db, {},
        {{ScheduleColumns::kScope, accountID}, {kClientIs, clientID}, {kCustomerIs, customerID}},
        limit, offset);
}

Result<std::vector<Payment>> ListPayments(Database& db, std::int64_t accountID,
                                          std::int64_t clientID, std::int64_t limit,
                                          std::int64_t offset) {
    // A payment can be narrowed by client but not by customer or appointment, though it stores
    // both.
    return listRows<PaymentColumns>(
        db, {}, {{PaymentColumns::kScope, accountID}, {kClientIs, clientID}}, limit, offset);
}

Result<std::vector<Question>> ListQuestions(Database& db, std::int64_t accountID,
                                            std::int64_t clientID, std::int64_t limit,
                                            std::int64_t offset) {
    // Answered and open questions come together, since status takes no part in the conditions.
    return listRows<QuestionColumns>(
        db, {}, {{QuestionColumns::kScope, accountID}, {kClientIs, clientID}}, limit, offset);
}

Result<std::vector<AnswerWithDetails>> ListAnswersWithDetails(Database& db, std::int64_t accountID,
                                                              std::int64_t questionID,
                                                              std::int64_t limit,
                                                              std::int64_t offset) {
    // The account's placeholder is inside the select text, ahead of any filter, so its value is
    // passed separately and bound first. It is never dropped: an account of 0 is compared as 0 and
    // matches nothing, where the other lists would lose the condition.
    const std::array<Value, 1> account{accountID};
    // The filter names the alias because answers and questions both have a question_id. With
    // questionID 0 it is dropped and the answers to all the account's questions are listed.
    return listRows<AnswerDetailColumns>(db, account, {{"a.question_id = ?", questionID}}, limit,
                                         offset);
}

// These specializations give callers one signature for all kinds. Each passes on only the filter
// fields its list knows; here that is the account, and the client, customer and question of the
// filter are ignored.
template <>
Result<std::vector<Client>> List<Client>(Database& db, const ListFilter& f, std::int64_t limit,
                                         std::int64_t offset) {
    return ListClients(db, f.accountID, limit, offset);
}

template <>
Result<std::vector<Customer>> List<Customer>(Database& db, const ListFilter& f, std::int64_t limit,
                                             std::int64_t offset) {
    return ListCustomers(db, f.accountID, f.clientID, limit, offset);
}

template <>
Result<std::vector<Service>> List<Service>(Database& db, const ListFilter& f, std::int64_t limit,
                                           std::int64_t offset) {
    return ListServices(db, f.accountID, f.clientID, limit, offset);
}

// The one kind that also uses the filter's customerID.
template <>
Result<std::vector<Schedule>> List<Schedule>(Database& db, const ListFilter& f, std::int64_t limit,
                                             std::int64_t offset) {
    return ListSchedules(db, f.accountID, f.clientID, f.customerID, limit, offset);
}

// A customerID set in the filter has no effect on payments; the result still covers all customers
// of the client.
template <>
Result<std::vector<Payment>> List<Payment>(Database& db, const ListFilter& f, std::int64_t limit,
                                           std::int64_t offset) {
    return ListPayments(db, f.accountID, f.clientID, limit, offset);
}

template <>
Result<std::vector<Question>> List<Question>(Database& db, const ListFilter& f, std::int64_t limit,
                                             std::int64_t offset) {
    return ListQuestions(db, f.accountID, f.clientID, limit, offset);
}

// Asked for by Answer but returning AnswerWithDetails, so list rows carry the joined names while
// GetByID<Answer> gives the plain record. The filter's clientID is not used; questionID takes its
// place.
template <>
Result<std::vector<AnswerWithDetails>> List<Answer>(Database& db, const ListFilter& f,
                                                    std::int64_t limit, std::int64_t offset) {
    return ListAnswersWithDetails(db, f.accountID, f.questionID, limit, offset);
}

}  // namespace crm::db::sqlite
