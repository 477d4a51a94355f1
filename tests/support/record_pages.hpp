#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/server_suite.hpp"
#include "tests/support/sql_file.hpp"
#include "tests/support/test_account.hpp"
#include "tests/support/test_store.hpp"

namespace crm::testing {

// A server shared by the tests of a suite: each test signs up accounts of
// its own, arranges rows straight in the database and reads pages apart.
class RecordPagesTest : public ServerSuite {
protected:
    using Account = TestAccount;

    void SetUp() override { sql_ = std::make_unique<SqlFile>(server_->dbTarget()); }

    Account signUp() { return signUpAccount(port_, *sql_); }

    HttpResponse send(const std::string& method, const std::string& target,
                      const std::string& session, const std::string& body = "") {
        return request(port_,
                       {.method = method, .target = target, .body = body, .cookie = session});
    }

    // Every route of the kind under `prefix` answers a request without a
    // session with the redirect to the login page.
    void expectEveryRouteGuarded(const std::string& prefix) {
        const std::pair<std::string, std::string> routes[] = {{"GET", prefix},
                                                              {"POST", prefix},
                                                              {"GET", prefix + "/1"},
                                                              {"PUT", prefix + "/1"},
                                                              {"DELETE", prefix + "/1"}};
        for (const auto& [method, target] : routes) {
            SCOPED_TRACE(method + " " + target);
            const auto res = send(method, target, "", "client_id=1&customer_id=1");
            EXPECT_EQ(res.status, 302);
            EXPECT_EQ(res.header("Location"), "/auth/login");
        }
    }

    // A delete whose statement fails answers 400 with the engine's text and
    // leaves the row `id` of `table` (keyed by `key`) in place.
    void expectFailingDeleteReported(const std::string& table, const std::string& key,
                                     const std::string& prefix, std::int64_t id,
                                     const std::string& session) {
        sql_->exec("CREATE TRIGGER refuse BEFORE DELETE ON " + table +
                   " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
        const auto res = send("DELETE", prefix + "/" + n(id), session);
        sql_->exec("DROP TRIGGER refuse");
        EXPECT_EQ(res.status, 400);
        EXPECT_EQ(res.body, byStore("constraint failed: refused by test (1811)\n",
                                    "ERROR: refused by test (SQLSTATE 23514)\n"));
        EXPECT_EQ(sql_->number("SELECT count(*) FROM " + table + " WHERE " + key + " = " + n(id)),
                  1);
    }

    // A list query that fails, through a NULL that `broken` writes where a
    // text is read, answers 500 with the read error and no page.
    struct BrokenRow {
        std::string broken, repaired, error;
    };
    void expectListFailures(const std::string& prefix, const std::string& session,
                            const std::vector<BrokenRow>& cases) {
        for (const BrokenRow& c : cases) {
            SCOPED_TRACE(c.broken);
            sql_->exec(c.broken);
            const auto res = get(port_, prefix, session);
            sql_->exec(c.repaired);
            EXPECT_EQ(res.status, 500);
            EXPECT_EQ(res.body, c.error + "\n");
        }
        EXPECT_EQ(get(port_, prefix, session).status, 200);
    }

    // Another account's record `theirs` is out of reach: its detail page, like
    // those of malformed and unknown ids, answers 404 `notFound`; an update
    // sending `form` and a delete answer as on success and leave `stored()`
    // as it was.
    void expectOutOfReach(const std::string& prefix, std::int64_t theirs,
                          const std::string& session, const std::string& notFound,
                          const std::string& form, const std::function<std::string()>& stored) {
        const auto before = stored();
        for (const std::string& id : {n(theirs), std::string("abc"),
                                      std::string("99999999999999999999"), std::string("0")}) {
            SCOPED_TRACE(prefix + "/" + id);
            const auto res = get(port_, prefix + "/" + id, session);
            EXPECT_EQ(res.status, 404);
            EXPECT_EQ(res.body, notFound + "\n");
        }
        auto res = send("PUT", prefix + "/" + n(theirs), session, form);
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.header("HX-Refresh"), "true");
        EXPECT_EQ(stored(), before);

        res = send("DELETE", prefix + "/" + n(theirs), session);
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.body, "");
        EXPECT_EQ(stored(), before);
    }

    // Rows arranged straight in the database, each dated a second after the
    // one before (and after every sign-up), so that newest-first lists have
    // one order.
    std::int64_t addClient(const Account& a, const std::string& name) {
        return insert("clients", "account_id, name", n(a.id) + ", " + lit(name));
    }
    std::int64_t addCustomer(std::int64_t client, const std::string& name) {
        return insert("customers", "client_id, name, phone, birth_date, instagram",
                      n(client) + ", " + lit(name) + ", '', '', ''");
    }
    std::int64_t addService(std::int64_t client, const std::string& name) {
        return insert("services", "client_id, name, price, description, duration",
                      n(client) + ", " + lit(name) + ", 0, '', ''");
    }
    std::int64_t addSchedule(std::int64_t client, std::int64_t customer, std::int64_t service,
                             const std::string& planDate, const std::string& status = "pending") {
        return insert("scheduling", "client_id, customer_id, service_id, plan_date, time, status",
                      n(client) + ", " + n(customer) + ", " + n(service) + ", " + lit(planDate) +
                          ", '10:00', " + lit(status));
    }
    std::int64_t addPayment(std::int64_t client, std::int64_t customer, double amount,
                            const std::string& method = "PIX", std::int64_t schedule = 0) {
        return insert("payments",
                      "client_id, customer_id, schedule_id, has_paid, amount, payment_date, "
                      "payment_method",
                      n(client) + ", " + n(customer) + ", " + n(schedule) + ", 0, " +
                          std::to_string(amount) + ", '2026-03-01', " + lit(method));
    }

    // Inserts one row with the next creation time and returns its id.
    std::int64_t insert(const std::string& table, const std::string& columns,
                        const std::string& values) {
        sql_->exec("INSERT INTO " + table + " (" + columns + ", created_at) VALUES (" + values +
                   ", " + n(nextTime()) + ")");
        return sql_->number("SELECT last_insert_rowid()");
    }

    // `text` with each placeholder replaced by its value.
    static std::string fill(std::string text,
                            const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [key, value] : values) {
            for (auto at = text.find(key); at != std::string::npos;
                 at = text.find(key, at + value.size())) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    }

    static std::string n(std::int64_t v) { return std::to_string(v); }

    // An SQL text literal.
    static std::string lit(const std::string& text) {
        std::string out = "'";
        for (const char c : text) {
            out += c;
            if (c == '\'') out += '\'';
        }
        return out + "'";
    }

    // The cells of each record row before its actions cell, in page order.
    static std::vector<std::vector<std::string>> recordRows(const std::string& page) {
        std::vector<std::vector<std::string>> rows;
        for (std::size_t at = page.find("<tr><td>"); at != std::string::npos;
             at = page.find("<tr><td>", at + 1)) {
            const auto start = at + 8;
            const auto end = page.find("</td><td><a href=", start);
            if (end == std::string::npos) break;
            std::vector<std::string> cells;
            const std::string line = page.substr(start, end - start);
            for (std::size_t from = 0;;) {
                const auto sep = line.find("</td><td>", from);
                cells.push_back(line.substr(from, sep - from));
                if (sep == std::string::npos) break;
                from = sep + 9;
            }
            rows.push_back(std::move(cells));
        }
        return rows;
    }

    // The options of the first select named `name` after `from`, as value
    // and label.
    static std::vector<std::pair<std::string, std::string>> options(const std::string& page,
                                                                    const std::string& from,
                                                                    const std::string& name) {
        std::vector<std::pair<std::string, std::string>> out;
        const auto region = page.find(from);
        if (region == std::string::npos) return out;
        const auto open = page.find("<select name=\"" + name + "\"", region);
        const auto close = page.find("</select>", open);
        if (open == std::string::npos || close == std::string::npos) return out;
        for (auto at = page.find("<option value=\"", open); at < close;
             at = page.find("<option value=\"", at + 1)) {
            const auto valueEnd = page.find("\">", at + 15);
            const auto labelEnd = page.find("</option>", valueEnd);
            out.emplace_back(page.substr(at + 15, valueEnd - at - 15),
                             page.substr(valueEnd + 2, labelEnd - valueEnd - 2));
        }
        return out;
    }

    // The labels alone.
    static std::vector<std::string> labels(const std::string& page, const std::string& from,
                                           const std::string& name) {
        std::vector<std::string> out;
        for (auto& [value, label] : options(page, from, name)) out.push_back(label);
        return out;
    }

    std::unique_ptr<SqlFile> sql_;

private:
    std::int64_t nextTime() { return std::time(nullptr) + 100 + ++clock_; }

    static inline std::int64_t clock_ = 0;
};

}  // namespace crm::testing
