// The database file under the server binary: its journal mode and indexes
// after start-up, and writes that share a commit.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"
#include "tests/support/test_store.hpp"

namespace crm::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> serverArgs(const std::filesystem::path& file) {
    return {"--addr", "127.0.0.1:0", "--db", file.string()};
}

TEST(Storage, StartUpSwitchesOldAndNewFilesToWalAndAddsIndexes) {
    if (onPostgres()) GTEST_SKIP() << "the SQLite file's own behaviour";
    TempDir tmp;
    const auto old = tmp.path() / "old.db";
    {
        // As an earlier version left it: rollback journal, no account column.
        SqlFile file(old);
        file.exec(
            "CREATE TABLE clients (client_id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "name TEXT NOT NULL, phone TEXT, email TEXT, address TEXT, notes TEXT, "
            "created_at INTEGER NOT NULL);"
            "INSERT INTO clients (name, created_at) VALUES ('Old', 1);");
        ASSERT_EQ(file.text("PRAGMA journal_mode"), "delete");
    }
    // A file as this version leaves it, with its list indexes swapped for
    // those of `create`.
    const auto withIndexes = [&](const char* name, const char* create) {
        const auto path = tmp.path() / name;
        {
            ServerProcess first(serverArgs(path));
            (void)first.port();
        }
        SqlFile file(path);
        file.exec(
            "DROP INDEX clients_account_list; DROP INDEX customers_client_list;"
            "DROP INDEX services_client_list; DROP INDEX scheduling_client_list;"
            "DROP INDEX payments_client_list; DROP INDEX questions_client_list;"
            "DROP INDEX answers_question_list;");
        file.exec(create);
        return path;
    };
    // As the version with single-column scoping indexes left it.
    const auto scoped = withIndexes("scoped.db",
                                    "CREATE INDEX clients_account_id ON clients (account_id);"
                                    "CREATE INDEX customers_client_id ON customers (client_id);"
                                    "CREATE INDEX services_client_id ON services (client_id);"
                                    "CREATE INDEX scheduling_client_id ON scheduling (client_id);"
                                    "CREATE INDEX payments_client_id ON payments (client_id);"
                                    "CREATE INDEX questions_client_id ON questions (client_id);"
                                    "CREATE INDEX answers_question_id ON answers (question_id);");
    // As the version with scope-and-order indexes left it.
    const auto ordered = withIndexes(
        "ordered.db",
        "CREATE INDEX clients_account_created ON clients (account_id, created_at);"
        "CREATE INDEX customers_client_created ON customers (client_id, created_at);"
        "CREATE INDEX services_client_created ON services (client_id, created_at);"
        "CREATE INDEX scheduling_client_plan_date ON scheduling (client_id, plan_date);"
        "CREATE INDEX payments_client_created ON payments (client_id, created_at);"
        "CREATE INDEX questions_client_created ON questions (client_id, created_at, customer_id);"
        "CREATE INDEX answers_question_created ON answers (question_id, created_at);");
    for (const auto& file : {old, scoped, ordered, tmp.path() / "new.db"}) {
        SCOPED_TRACE(file.filename().string());
        ServerProcess server(serverArgs(file));
        (void)server.port();
        SqlFile sql(file);
        EXPECT_EQ(sql.text("PRAGMA journal_mode"), "wal");
        EXPECT_EQ(sql.text("SELECT group_concat(tbl_name || '.' || name, ' ') FROM (SELECT * "
                           "FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                           "ORDER BY tbl_name, name)"),
                  "answers.answers_account_list answers.answers_client_id "
                  "answers.answers_question_list clients.clients_account_list "
                  "customer_terms.customer_terms_customer "
                  "customers.customers_account_list customers.customers_client_birthday "
                  "customers.customers_client_list "
                  "online_bookings.online_bookings_client "
                  "package_sessions.package_sessions_package packages.packages_client_sold "
                  "packages.packages_customer_service "
                  "payments.payments_account_list payments.payments_client_day "
                  "payments.payments_client_export payments.payments_client_list "
                  "payments.payments_schedule_paid "
                  "questions.questions_account_list questions.questions_client_list "
                  "reminders.reminders_schedule_sent scheduling.scheduling_account_list "
                  "scheduling.scheduling_client_list scheduling.scheduling_client_undated "
                  "scheduling.scheduling_customer_day "
                  "series.series_client series_appointments.series_appointments_series "
                  "service_booking.service_booking_client "
                  "services.services_account_list services.services_client_list "
                  "sessions.sessions_account_id");
    }
    SqlFile sql(old);
    EXPECT_EQ(sql.text("SELECT name FROM clients"), "Old");
}

// Creates that queue behind another process's write lock go into one
// commit; each refused one answers with its own trigger's text and stores
// nothing, and every other one is stored.
TEST(Storage, RefusedCreateInABatchFailsOnlyItsOwnRequest) {
    if (onPostgres()) GTEST_SKIP() << "the SQLite file's own behaviour";
    ServerProcess server;
    const auto port = server.port();
    const auto listeners = openSockets(server.pid());
    const auto session = signUpSession(port, "batch@example.com", "Batch");
    ASSERT_FALSE(session.empty());
    SqlFile sql(server.dbTarget());
    sql.exec(
        "CREATE TRIGGER refuse_a BEFORE INSERT ON clients WHEN NEW.name LIKE 'A%' "
        "BEGIN SELECT RAISE(ABORT, 'refused A'); END;"
        "CREATE TRIGGER refuse_b BEFORE INSERT ON clients WHEN NEW.name LIKE 'B%' "
        "BEGIN SELECT RAISE(ABORT, 'refused B'); END;");

    const std::vector<std::string> names = {"Kept 1", "A1", "Kept 2", "B1",
                                            "Kept 3", "A2", "Kept 4", "Kept 5"};
    sql.exec("BEGIN IMMEDIATE");
    std::vector<std::future<HttpResponse>> answers;
    for (const auto& name : names) {
        answers.push_back(std::async(std::launch::async, [&, name] {
            return post(port, "/clients", "name=" + formEncode(name), session);
        }));
    }
    // Every request has reached the server before the lock is given up.
    EXPECT_TRUE(
        waitFor([&] { return openSockets(server.pid()) >= listeners + names.size(); }, 30s));
    for (const auto& a : answers) EXPECT_EQ(a.wait_for(0s), std::future_status::timeout);
    sql.exec("COMMIT");

    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto res = answers[i].get();
        const char first = names[i][0];
        if (first == 'K') {
            EXPECT_EQ(res.status, 200);
        } else {
            EXPECT_EQ(res.status, 400);
            EXPECT_EQ(res.body, std::string("constraint failed: refused ") + first + " (1811)\n");
        }
        EXPECT_EQ(sql.number("SELECT count(*) FROM clients WHERE name = '" + names[i] + "'"),
                  first == 'K' ? 1 : 0);
    }
}

// A write the storage cannot take now (here: another process holds the
// write lock past the busy wait) is the server's fault, not the request's:
// 503 with a Retry-After and the engine's text, and a line on standard
// error; what the request refused by a trigger stays 400 (above).
TEST(Storage, ServerFaultAnswers503WithRetryAfterAndIsLogged) {
    if (onPostgres()) GTEST_SKIP() << "the SQLite file's own behaviour";
    ServerProcess server;
    const auto port = server.port();
    const auto session = signUpSession(port, "busy@example.com", "Busy");
    ASSERT_FALSE(session.empty());
    SqlFile sql(server.dbTarget());
    const auto client = sql.number("SELECT client_id FROM clients");

    sql.exec("BEGIN IMMEDIATE");
    auto created = std::async(std::launch::async,
                              [&] { return post(port, "/clients", "name=Late", session); });
    auto deleted = std::async(std::launch::async, [&] {
        return request(port, {.method = "DELETE",
                              .target = "/clients/" + std::to_string(client),
                              .cookie = session});
    });
    // Reads go on beside the held lock.
    EXPECT_EQ(get(port, "/clients", session).status, 200);
    for (auto* answer : {&created, &deleted}) {
        const auto res = answer->get();
        EXPECT_EQ(res.status, 503);
        EXPECT_EQ(res.header("Retry-After"), "1");
        EXPECT_EQ(res.body, "database is locked (5) (SQLITE_BUSY)\n");
    }
    sql.exec("COMMIT");
    EXPECT_EQ(sql.number("SELECT count(*) FROM clients"), 1);
    const auto logged = server.waitForLine(
        [](const std::string& line) {
            return line.find("storage fault: database is locked (5) (SQLITE_BUSY)") !=
                   std::string::npos;
        },
        std::chrono::seconds(10), ServerProcess::Stream::Err);
    EXPECT_FALSE(logged.empty()) << server.stderrText();
}

}  // namespace
}  // namespace crm::testing
