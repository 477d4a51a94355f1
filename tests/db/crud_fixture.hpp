#pragma once

// What the record operation tests share: a fresh database per test, helpers
// that add rows, whole-record comparisons and a log of the statements run.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "internal/db/sqlite/schema.hpp"
#include "tests/db/crud_calls.hpp"

namespace crm::db::sqlite::crudtest {

using Ids = std::vector<std::int64_t>;

// Field views so that whole records compare in one assertion and print on failure.
inline auto fields(const Client& c) {
    return std::tie(c.ClientID, c.AccountID, c.Name, c.Phone, c.Email, c.Address, c.Notes,
                    c.CreatedAt);
}
inline auto fields(const Customer& c) {
    return std::tie(c.CustomerID, c.ClientID, c.Name, c.Phone, c.BirthDate, c.Instagram,
                    c.CreatedAt);
}
inline auto fields(const Service& s) {
    return std::tie(s.ServiceID, s.ClientID, s.Name, s.Price, s.Description, s.Duration,
                    s.CreatedAt);
}
inline auto fields(const Schedule& s) {
    return std::tie(s.ScheduleID, s.ClientID, s.CustomerID, s.ServiceID, s.PlanDate, s.Time,
                    s.Status, s.CreatedAt);
}
inline auto fields(const Payment& p) {
    return std::tie(p.PaymentID, p.ClientID, p.CustomerID, p.ScheduleID, p.HasPaid, p.Amount,
                    p.PaymentDate, p.PaymentMethod, p.CreatedAt);
}
inline auto fields(const Question& q) {
    return std::tie(q.QuestionID, q.ClientID, q.CustomerID, q.Question, q.Timestamp, q.Status,
                    q.CreatedAt);
}
inline auto fields(const Answer& a) {
    return std::tie(a.AnswerID, a.ClientID, a.QuestionID, a.Answer, a.Timestamp, a.Status,
                    a.CreatedAt);
}

// The ids of a listed page, in list order; the list itself must succeed.
template <class T>
Ids ids(const Result<std::vector<T>>& r, std::int64_t T::*id) {
    EXPECT_TRUE(r) << r.error().text;
    Ids out;
    if (!r) return out;
    for (const T& row : *r) out.push_back(row.*id);
    return out;
}

// Records every statement the connections run, with its bound values
// substituted, so tests can check both the text and the binding order. The
// transaction and savepoint statements around each write are left out.
inline int recordStatement(unsigned type, void* log, void* stmt, void*) {
    if (type != SQLITE_TRACE_STMT) return 0;
    const std::string_view text = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    for (std::string_view control : {"BEGIN", "SAVEPOINT", "RELEASE", "ROLLBACK", "COMMIT"}) {
        if (text.starts_with(control)) return 0;
    }
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    static_cast<std::vector<std::string>*>(log)->push_back(sql != nullptr ? sql : "");
    sqlite3_free(sql);
    return 0;
}

// Like recordStatement, but the text as prepared, its placeholders kept.
inline int recordText(unsigned type, void* log, void* stmt, void*) {
    if (type != SQLITE_TRACE_STMT) return 0;
    static_cast<std::vector<std::string>*>(log)->push_back(
        sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
    return 0;
}

class CrudTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "crud_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        auto init = Init(dir_ + "/x.db");
        ASSERT_FALSE(init.err()) << init.err()->text;
        handle_ = *init;
        // A client goes in only for an account that is there.
        exec(
            "INSERT INTO accounts (account_id, email, name, password, created_at) "
            "VALUES (1, 'one@example.com', 'One', 'x', 0), (2, 'two@example.com', 'Two', 'x', 0)");
    }

    void TearDown() override {
        handle_.reset();
        std::filesystem::remove_all(dir_);
    }

    Database& db() { return *handle_; }

    void exec(const std::string& sql) {
        auto result = db().exec(sql);
        ASSERT_FALSE(result.err()) << result.err()->text;
    }

    // The pool reuses idle connections before opening new ones, so tracing a
    // few covers every statement of a single-threaded test.
    void traceStatements(int (*record)(unsigned, void*, void*, void*) = recordStatement) {
        constexpr int kConnections = 4;
        std::vector<Lease> leases;
        for (int i = 0; i < kConnections; ++i) {
            auto lease = db().acquire();
            ASSERT_TRUE(lease) << lease.error().text;
            leases.push_back(std::move(*lease));
            sqlite3_trace_v2(leases.back().handle(), SQLITE_TRACE_STMT, record, &statements_);
        }
    }

    Client addClient(std::int64_t accountID, const std::string& name, std::int64_t createdAt) {
        Client c{0, accountID, name, "555", name + "@example.com", "Street 1", "", createdAt};
        EXPECT_FALSE(Create(c, db()));
        return c;
    }
    Customer addCustomer(std::int64_t clientID, std::int64_t createdAt) {
        Customer c{0, clientID, "Ann", "123", "1990-01-02", "@ann", createdAt};
        EXPECT_FALSE(Create(c, db()));
        return c;
    }
    Question addQuestion(std::int64_t clientID, std::int64_t customerID, std::int64_t createdAt) {
        Question q{0, clientID, customerID, "Open on Sunday?", createdAt, "pending", createdAt};
        EXPECT_FALSE(Create(q, db()));
        return q;
    }
    Answer addAnswer(std::int64_t clientID, std::int64_t questionID, std::int64_t createdAt) {
        Answer a{0, clientID, questionID, "Yes", createdAt, "active", createdAt};
        EXPECT_FALSE(Create(a, db()));
        return a;
    }
    // One row of every client-owned kind under `clientID`.
    void addOwnedRows(std::int64_t clientID, std::int64_t createdAt, const std::string& planDate) {
        const Customer cu = addCustomer(clientID, createdAt);
        Service s{0, clientID, "Cut", 25.5, "Short", "30m", createdAt};
        ASSERT_FALSE(Create(s, db()));
        Schedule sc{0,        clientID, cu.CustomerID, s.ServiceID,
                    planDate, "10:00",  "pending",     createdAt};
        ASSERT_FALSE(Create(sc, db()));
        Payment p{0,    clientID,     cu.CustomerID, sc.ScheduleID, true,
                  25.5, "2024-05-01", "cash",        createdAt};
        ASSERT_FALSE(Create(p, db()));
        const Question q = addQuestion(clientID, cu.CustomerID, createdAt);
        addAnswer(clientID, q.QuestionID, createdAt);
    }

    std::vector<std::string> statements_;  // outlives the connections that write to it
    std::string dir_;
    std::shared_ptr<Database> handle_;
};

}  // namespace crm::db::sqlite::crudtest
