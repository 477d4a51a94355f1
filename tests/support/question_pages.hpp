#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/server_suite.hpp"
#include "tests/support/sql_file.hpp"
#include "tests/support/test_account.hpp"
#include "tests/support/test_store.hpp"

namespace crm::testing {

// A server shared by the suite's tests, for the question and answer pages:
// each test has two accounts of its own, each with its sign-up client and one
// customer of it, and looks only at the rows made since it began.
class QuestionPagesTest : public ServerSuite {
protected:
    void SetUp() override {
        sql_ = std::make_unique<SqlFile>(server_->dbTarget());
        for (const char* table : {"clients", "customers", "questions", "answers"}) {
            before_[table] =
                sql_->number(std::string("SELECT coalesce(max(rowid), 0) FROM ") + table);
        }
        const auto me = signUpAccount(port_, *sql_, "Me");
        const auto them = signUpAccount(port_, *sql_, "Them");
        mine_ = me.session;
        theirs_ = them.session;
        myEmail_ = me.email;
        myClient_ = me.client;
        theirClient_ = them.client;
        myCustomer_ = addCustomer(myClient_, "Carla");
        theirCustomer_ = addCustomer(theirClient_, "Tom");
    }

    // The rows of `table` made since the test began, to read from as from
    // the table.
    std::string ours(const std::string& table) {
        return "(SELECT * FROM " + table + " WHERE rowid > " + std::to_string(before_.at(table)) +
               ") AS mine";
    }

    // Rows are written straight into the file, each dated a second after
    // the newest of its table, so that newest-first order is well defined.
    std::int64_t insert(const std::string& table, const std::string& columns,
                        const std::string& values) {
        sql_->exec("INSERT INTO " + table + " (" + columns + ", created_at) VALUES (" + values +
                   ", (SELECT coalesce(max(created_at), 1000) + 1 FROM " + table + "))");
        return sql_->number("SELECT max(rowid) FROM " + table);
    }
    // A client of the account signed up under `email`.
    std::int64_t addClient(const std::string& email, const std::string& name) {
        return insert(
            "clients", "account_id, name",
            "(SELECT account_id FROM accounts WHERE email = " + quote(email) + "), " + quote(name));
    }
    std::int64_t addCustomer(std::int64_t clientID, const std::string& name) {
        return insert("customers", "client_id, name, phone, birth_date, instagram",
                      std::to_string(clientID) + ", " + quote(name) + ", '', '', ''");
    }
    std::int64_t addQuestion(std::int64_t clientID, std::int64_t customerID,
                             const std::string& text, const std::string& status = "pending") {
        return insert("questions", "client_id, customer_id, question, timestamp, status",
                      std::to_string(clientID) + ", " + std::to_string(customerID) + ", " +
                          quote(text) + ", 1000, " + quote(status));
    }
    std::int64_t addAnswer(std::int64_t questionID, const std::string& text) {
        return insert(
            "answers", "client_id, question_id, answer, timestamp, status",
            "(SELECT client_id FROM questions WHERE question_id = " + std::to_string(questionID) +
                "), " + std::to_string(questionID) + ", " + quote(text) + ", 1000, 'active'");
    }

    static std::string quote(const std::string& text) {
        std::string out = "'";
        for (const char c : text) {
            out += c;
            if (c == '\'') out += '\'';
        }
        return out + "'";
    }

    HttpResponse send(const std::string& method, const std::string& target,
                      const std::string& session, const std::string& body = "") {
        return request(port_,
                       {.method = method, .target = target, .body = body, .cookie = session});
    }

    // Every route of `prefix` ("/questions") for record `id` without a
    // session: the guard's redirect.
    void expectEveryRouteNeedsASession(const std::string& prefix, std::int64_t id,
                                       const std::string& form) {
        const std::string one = prefix + "/" + std::to_string(id);
        const std::pair<std::string, std::string> routes[] = {
            {"GET", prefix}, {"POST", prefix}, {"GET", one}, {"PUT", one}, {"DELETE", one}};
        for (const auto& [method, target] : routes) {
            SCOPED_TRACE(method + " " + target);
            const auto res = send(method, target, "", form);
            EXPECT_EQ(res.status, 302);
            EXPECT_EQ(res.header("Location"), "/auth/login");
        }
    }

    // A record id that reaches nothing of the caller's account: the view
    // answers `notFound` (404), an update with a valid `form` and a delete
    // answer as on success.
    void expectOutOfReach(const std::string& prefix, const std::string& id, const std::string& form,
                          const std::string& notFound) {
        auto res = get(port_, prefix + "/" + id, mine_);
        EXPECT_EQ(res.status, 404);
        EXPECT_EQ(res.body, notFound + "\n");
        res = send("PUT", prefix + "/" + id, mine_, form);
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.header("HX-Refresh"), "true");
        res = send("DELETE", prefix + "/" + id, mine_);
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.body, "");
    }

    // The same for ids that name nothing or don't parse.
    void expectMissingIdsOutOfReach(const std::string& prefix, const std::string& form,
                                    const std::string& notFound) {
        for (const char* id : {"999", "0", "abc", "-1", "99999999999999999999", "1.5"}) {
            SCOPED_TRACE(id);
            expectOutOfReach(prefix, id, form, notFound);
        }
    }

    // A delete whose statement fails answers 400 with the engine's text and
    // keeps the row of `table`.
    void expectFailedDeleteReported(const std::string& table, const std::string& prefix,
                                    std::int64_t id) {
        sql_->exec("CREATE TRIGGER keep_rows BEFORE DELETE ON " + table +
                   " BEGIN SELECT RAISE(ABORT, 'rows are kept'); END");
        const auto res = send("DELETE", prefix + "/" + std::to_string(id), mine_);
        sql_->exec("DROP TRIGGER keep_rows");
        EXPECT_EQ(res.status, 400);
        EXPECT_EQ(res.body, byStore("constraint failed: rows are kept (1811)\n",
                                    "ERROR: rows are kept (SQLSTATE 23514)\n"));
        EXPECT_EQ(count(table, "rowid = " + std::to_string(id)), 1);
    }

    // The value cells of the page's record rows (the actions cell left
    // out), one vector a row, in order.
    static std::vector<std::vector<std::string>> rows(const std::string& page) {
        std::vector<std::vector<std::string>> out;
        std::size_t at = 0;
        while ((at = page.find("<tr><td>", at)) != std::string::npos) {
            const auto end = page.find("<td><a href=", at);
            std::string cells = page.substr(at + 8, end - at - 8);
            std::vector<std::string> row;
            std::size_t from = 0, to = 0;
            while ((to = cells.find("</td><td>", from)) != std::string::npos) {
                row.push_back(cells.substr(from, to - from));
                from = to + 9;
            }
            row.push_back(cells.substr(from, cells.size() - from - 5));  // "</td>"
            out.push_back(row);
            at = end;
        }
        return out;
    }

    // The rows of `table` made since the test began that pass `where`.
    std::int64_t count(const std::string& table, const std::string& where = "1 = 1") {
        return sql_->number("SELECT count(*) FROM " + table + " WHERE rowid > " +
                            std::to_string(before_.at(table)) + " AND (" + where + ")");
    }

    std::unique_ptr<SqlFile> sql_;
    std::map<std::string, std::int64_t> before_;  // the last rowid of each table
    std::string mine_, theirs_, myEmail_;
    std::int64_t myClient_ = 0, theirClient_ = 0, myCustomer_ = 0, theirCustomer_ = 0;
};

}  // namespace crm::testing
