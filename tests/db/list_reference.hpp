#pragma once

// The list statements as they were written before the lists read the owner
// column, kept as the reference that the lists must match row for row, and
// the comparison of a reference page with a listed one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "tests/db/crud_calls.hpp"
#include "tests/db/crud_fixture.hpp"

namespace crm::db::sqlite::reference {

constexpr const char* kClientOfAccount =
    "client_id IN (SELECT client_id FROM clients WHERE account_id = ?)";

constexpr const char* kAnswers =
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

// One kind's list: its select text, its conditions in order, its ordering.
struct ListText {
    const char* select;
    std::vector<Filter> filters;
    const char* order;
};

inline const ListText kCustomers{
    "SELECT customer_id, client_id, name, phone, birth_date, instagram, created_at FROM customers",
    {Filter::Client, Filter::Account},
    "created_at"};
inline const ListText kServices{
    "SELECT service_id, client_id, name, price, description, duration, created_at FROM services",
    {Filter::Client, Filter::Account},
    "created_at"};
inline const ListText kSchedules{
    "SELECT schedule_id, client_id, customer_id, service_id, plan_date, time, status, created_at "
    "FROM scheduling",
    {Filter::Account, Filter::Client, Filter::Customer},
    "plan_date"};
inline const ListText kPayments{
    "SELECT payment_id, client_id, customer_id, schedule_id, has_paid, amount, payment_date, "
    "payment_method, created_at FROM payments",
    {Filter::Account, Filter::Client},
    "created_at"};
inline const ListText kQuestions{
    "SELECT question_id, client_id, customer_id, question, timestamp, status, created_at FROM "
    "questions",
    {Filter::Account, Filter::Client},
    "created_at"};

// The reference statement of `list` under `f`, and what it binds.
inline std::string statement(const ListText& list, const ListFilter& f, std::int64_t limit,
                             std::int64_t offset, std::vector<Value>& values) {
    std::string sql = list.select;
    const char* join = " WHERE ";
    for (const Filter filter : list.filters) {
        std::int64_t value = 0;
        const char* condition = "";
        switch (filter) {
            case Filter::Account:
                value = f.accountID;
                condition = kClientOfAccount;
                break;
            case Filter::Client:
                value = f.clientID;
                condition = "client_id = ?";
                break;
            case Filter::Customer:
                value = f.customerID;
                condition = "customer_id = ?";
                break;
        }
        if (value <= 0) continue;
        sql += join;
        sql += condition;
        join = " AND ";
        values.emplace_back(value);
    }
    sql += " ORDER BY ";
    sql += list.order;
    sql += " DESC LIMIT ? OFFSET ?";
    values.emplace_back(limit);
    values.emplace_back(offset);
    return sql;
}

inline std::string answersStatement(const ListFilter& f, std::int64_t limit, std::int64_t offset,
                                    std::vector<Value>& values) {
    std::string sql = kAnswers;
    values.emplace_back(f.accountID);
    if (f.questionID > 0) {
        sql += " AND a.question_id = ?";
        values.emplace_back(f.questionID);
    }
    sql += " ORDER BY a.created_at DESC LIMIT ? OFFSET ?";
    values.emplace_back(limit);
    values.emplace_back(offset);
    return sql;
}

inline auto fields(const AnswerWithDetails& a) {
    return std::tie(a.AnswerID, a.ClientID, a.QuestionID, a.Answer, a.Timestamp, a.Status,
                    a.CreatedAt, a.ClientName, a.CustomerName, a.QuestionText);
}

// Reads every row of `sql` into records of T, in the selected order; fails
// as the lists do, on the first row that cannot be read.
template <class T>
Result<std::vector<T>> run(Database& db, const std::string& sql, const std::vector<Value>& values) {
    std::vector<T> out;
    Rows rows = db.query(sql, std::span<const Value>(values));
    while (rows.next()) {
        T rec;
        Err err;
        if constexpr (std::is_same_v<T, Customer>) {
            err = rows.scan(rec.CustomerID, rec.ClientID, rec.Name, rec.Phone, rec.BirthDate,
                            rec.Instagram, rec.CreatedAt);
        } else if constexpr (std::is_same_v<T, Service>) {
            err = rows.scan(rec.ServiceID, rec.ClientID, rec.Name, rec.Price, rec.Description,
                            rec.Duration, rec.CreatedAt);
        } else if constexpr (std::is_same_v<T, Schedule>) {
            err = rows.scan(rec.ScheduleID, rec.ClientID, rec.CustomerID, rec.ServiceID,
                            rec.PlanDate, rec.Time, rec.Status, rec.CreatedAt);
        } else if constexpr (std::is_same_v<T, Payment>) {
            std::int64_t paid = 0;
            err = rows.scan(rec.PaymentID, rec.ClientID, rec.CustomerID, rec.ScheduleID, paid,
                            rec.Amount, rec.PaymentDate, rec.PaymentMethod, rec.CreatedAt);
            rec.HasPaid = paid == 1;
        } else if constexpr (std::is_same_v<T, Question>) {
            err = rows.scan(rec.QuestionID, rec.ClientID, rec.CustomerID, rec.Question,
                            rec.Timestamp, rec.Status, rec.CreatedAt);
        } else {
            err = rows.scan(rec.AnswerID, rec.ClientID, rec.QuestionID, rec.Answer, rec.Timestamp,
                            rec.Status, rec.CreatedAt, rec.ClientName, rec.CustomerName,
                            rec.QuestionText);
        }
        if (err) return *err;
        out.push_back(std::move(rec));
    }
    if (rows.err()) return *rows.err();
    return out;
}

template <class T>
auto view(const T& rec) {
    if constexpr (std::is_same_v<T, AnswerWithDetails>) {
        return fields(rec);
    } else {
        return crudtest::fields(rec);
    }
}

// Expects `got` to be `want`: the same failure, or the same rows in the
// same order. With `tiesAsSets`, rows whose `key` is equal may come in any
// order among themselves (the engine's), so each run of equal keys is
// compared as a set.
template <class T, class Key>
void expectSame(const Result<std::vector<T>>& want, const Result<std::vector<T>>& got, Key key,
                bool tiesAsSets) {
    ASSERT_EQ(static_cast<bool>(want), static_cast<bool>(got))
        << (want ? got.error().text : want.error().text);
    if (!want) {
        EXPECT_EQ(want.error().text, got.error().text);
        return;
    }
    ASSERT_EQ(want->size(), got->size());
    std::size_t start = 0;
    while (start < want->size()) {
        std::size_t end = start + 1;
        if (tiesAsSets) {
            while (end < want->size() && key((*want)[end]) == key((*want)[start])) ++end;
        }
        std::vector<T> a(want->begin() + static_cast<std::ptrdiff_t>(start),
                         want->begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<T> b(got->begin() + static_cast<std::ptrdiff_t>(start),
                         got->begin() + static_cast<std::ptrdiff_t>(end));
        const auto byView = [](const T& x, const T& y) { return view(x) < view(y); };
        std::sort(a.begin(), a.end(), byView);
        std::sort(b.begin(), b.end(), byView);
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_TRUE(view(a[i]) == view(b[i]))
                << "row " << start + i << ": want " << ::testing::PrintToString(view(a[i]))
                << " got " << ::testing::PrintToString(view(b[i]));
        }
        start = end;
    }
}

}  // namespace crm::db::sqlite::reference
