// The lists read each kind's owner column and its index; they must list
// exactly what the statements written before that column list, on files
// this server wrote, files an earlier version wrote and files that other
// programs changed behind the triggers' back only through ordinary SQL.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "internal/db/sqlite/owner_schema.hpp"
#include "internal/db/sqlite/schema.hpp"
#include "tests/db/crud_calls.hpp"
#include "tests/db/list_reference.hpp"

namespace crm::db::sqlite {
namespace {

namespace ref = reference;

// A connection of its own, as another program (the sqlite3 shell) has.
class Raw {
public:
    explicit Raw(const std::string& path) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        db_.reset(db);
        sqlite3_busy_timeout(db, 5000);
        // Closing last would remove the -wal file the server's connections
        // hold open, which the server takes for a file moved behind its back.
        int persist = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    void exec(const std::string& sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "") << "\n" << sql;
        sqlite3_free(message);
    }

private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

// Rows of every kind with random owners: clients of several accounts,
// records of clients that do not exist, questions of customers that do not
// exist, answers whose own client differs from their question's. Keys are
// distinct unless `ties`, when they come from a few values only.
class Generator {
public:
    Generator(unsigned seed, bool ties) : rng_(seed), ties_(ties) {}

    std::string script(int clients, int rows) {
        std::string sql = "BEGIN;\n";
        for (int c = 1; c <= clients; ++c) {
            sql += "INSERT INTO clients (client_id, account_id, name, created_at) VALUES (" +
                   std::to_string(c) + ", " + std::to_string(pick(1, kAccounts)) + ", 'Client " +
                   std::to_string(c) + "', " + std::to_string(c) + ");\n";
        }
        const auto client = [&] { return std::to_string(pick(1, clients + 3)); };
        const auto some = [&] { return std::to_string(pick(1, rows + 3)); };
        for (int i = 1; i <= rows; ++i) {
            const std::string n = std::to_string(i);
            sql +=
                "INSERT INTO customers (client_id, name, phone, birth_date, instagram, "
                "created_at) VALUES (" +
                client() + ", 'Cu" + n + "', '1', '', '', " + key() + ");\n";
            sql +=
                "INSERT INTO services (client_id, name, price, description, duration, "
                "created_at) VALUES (" +
                client() + ", 'S" + n + "', 1.5, '', '30', " + key() + ");\n";
            sql +=
                "INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, "
                "status, created_at) VALUES (" +
                client() + ", " + some() + ", " + some() + ", " + date() + ", '10:00', 'x', " + n +
                ");\n";
            sql +=
                "INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, "
                "payment_date, payment_method, created_at) VALUES (" +
                client() + ", " + some() + ", 0, " + std::to_string(pick(0, 2)) +
                ", 2.5, '', 'pix', " + key() + ");\n";
            sql +=
                "INSERT INTO questions (client_id, customer_id, question, timestamp, status, "
                "created_at) VALUES (" +
                client() + ", " + some() + ", 'Q" + n + "', 1, 'pending', " + key() + ");\n";
            sql +=
                "INSERT INTO answers (client_id, question_id, answer, timestamp, status, "
                "created_at) VALUES (" +
                client() + ", " + some() + ", 'A" + n + "', 1, 'active', " + key() + ");\n";
        }
        return sql + "COMMIT;\n";
    }

    static constexpr int kAccounts = 6;

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // created_at: distinct numbers and one empty text, or a few values.
    std::string key() {
        if (ties_) return std::to_string(pick(1, 4));
        ++next_;
        if (next_ == 7) return "''";
        return std::to_string(next_ * 7919 % 100003);
    }
    // plan_date: distinct texts, one empty and one NULL, or a few values.
    std::string date() {
        if (ties_) return "'2024-01-0" + std::to_string(pick(1, 3)) + "'";
        ++dates_;
        if (dates_ == 5) return "''";
        if (dates_ == 9) return "NULL";
        return "'2024-" + std::to_string(dates_ * 7919 % 100003 + 100000) + "'";
    }

    std::mt19937 rng_;
    bool ties_;
    int next_ = 0;
    int dates_ = 0;
};

// Changes that other programs make with plain SQL, each of which moves rows
// into or out of some account's lists.
const char* const kOtherPrograms[] = {
    // Questions move to another client, of this account or another.
    "UPDATE questions SET client_id = client_id % 7 + 1 WHERE question_id % 5 = 0",
    // A client moves to another account, another changes its id.
    "UPDATE clients SET account_id = account_id % 6 + 1 WHERE client_id = 2",
    "UPDATE clients SET client_id = 500 WHERE client_id = 3",
    // A client goes; one comes back with an explicit id; one is replaced.
    "DELETE FROM clients WHERE client_id = 4",
    "INSERT INTO clients (client_id, account_id, name, created_at) VALUES (4, 5, 'Back', 9)",
    "INSERT OR REPLACE INTO clients (client_id, account_id, name, created_at) "
    "VALUES (5, 1, 'Replaced', 9)",
    // A question's customer and some questions go.
    "DELETE FROM customers WHERE customer_id % 6 = 1",
    "DELETE FROM questions WHERE question_id % 9 = 2",
    // Records change client, answers change question.
    "UPDATE payments SET client_id = client_id + 1 WHERE payment_id % 4 = 0",
    "UPDATE answers SET question_id = question_id + 3 WHERE answer_id % 3 = 0",
    "UPDATE scheduling SET client_id = 3 WHERE schedule_id % 5 = 1",
    // The owner column itself written wrong, by an update and an insert.
    "UPDATE customers SET account_id = 1",
    "UPDATE answers SET account_id = 2 WHERE answer_id % 2 = 0",
    "INSERT INTO services (client_id, name, price, description, duration, created_at, "
    "account_id) VALUES (1, 'Wrong owner', 1, '', '', 424242, 999)",
    // A client re-inserted with the id of the client that changed its id.
    "INSERT INTO clients (client_id, account_id, name, created_at) VALUES (3, 6, 'Again', 9)",
};

class ListOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "owner_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/x.db";
    }
    void TearDown() override {
        handle_.reset();
        std::filesystem::remove_all(dir_);
    }

    void open() {
        auto init = Init(path_);
        ASSERT_FALSE(init.err()) << init.err()->text;
        handle_ = *init;
    }

    // Every list of every account (and of none), its client, customer and
    // question filters, at several pages, against the reference.
    void compareAll(bool tiesAsSets) {
        struct PageCase {
            std::int64_t limit, offset;
        };
        const std::vector<PageCase> exact = {{20, 0}, {5, 3}, {-1, 0}, {-1, 11},
                                             {3, 40}, {0, 0}, {7, -4}, {20, 100000}};
        const std::vector<PageCase> whole = {{-1, 0}};
        const auto& pages = tiesAsSets ? whole : exact;
        for (std::int64_t account = 0; account <= Generator::kAccounts + 1; ++account) {
            for (const std::int64_t other : {0, 1, 3, 7}) {
                const ListFilter f{.accountID = account,
                                   .clientID = other,
                                   .customerID = other == 3 ? 5 : 0,
                                   .questionID = other};
                for (const PageCase& p : pages) {
                    SCOPED_TRACE("account " + std::to_string(account) + " filter " +
                                 std::to_string(other) + " limit " + std::to_string(p.limit) +
                                 " offset " + std::to_string(p.offset));
                    compare(f, p.limit, p.offset, tiesAsSets);
                }
            }
        }
    }

    void compare(const ListFilter& f, std::int64_t limit, std::int64_t offset, bool ties) {
        Database& db = *handle_;
        const auto created = [](const auto& r) { return r.CreatedAt; };
        const auto check = [&]<class T>(const ref::ListText& list,
                                        const Result<std::vector<T>>& got, auto key) {
            SCOPED_TRACE(list.select);
            std::vector<Value> values;
            const std::string sql = ref::statement(list, f, limit, offset, values);
            ref::expectSame<T>(ref::run<T>(db, sql, values), got, key, ties);
        };
        check(ref::kCustomers, ListCustomers(db, f.accountID, f.clientID, limit, offset), created);
        check(ref::kServices, ListServices(db, f.accountID, f.clientID, limit, offset), created);
        check(ref::kSchedules,
              ListSchedules(db, f.accountID, f.clientID, f.customerID, limit, offset),
              [](const Schedule& s) { return s.PlanDate; });
        check(ref::kPayments, ListPayments(db, f.accountID, f.clientID, limit, offset), created);
        check(ref::kQuestions, ListQuestions(db, f.accountID, f.clientID, limit, offset), created);
        SCOPED_TRACE("answers");
        std::vector<Value> values;
        const std::string sql = ref::answersStatement(f, limit, offset, values);
        ref::expectSame<AnswerWithDetails>(
            ref::run<AnswerWithDetails>(db, sql, values),
            ListAnswersWithDetails(db, f.accountID, f.questionID, limit, offset), created, ties);
    }

    std::string dir_;
    std::string path_;
    std::shared_ptr<Database> handle_;
};

TEST_F(ListOwnerTest, ListsMatchTheReferenceAsOtherProgramsChangeTheFile) {
    for (const unsigned seed : {1u, 2u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TearDown();
        SetUp();
        open();
        Raw(path_).exec(Generator(seed, false).script(12, 90));
        compareAll(false);
        for (const char* change : kOtherPrograms) {
            SCOPED_TRACE(change);
            Raw(path_).exec(change);
            compareAll(false);
            if (HasFailure()) return;
        }
    }
}

TEST_F(ListOwnerTest, EqualKeysListTheSameRowsInEachRun) {
    open();
    Raw(path_).exec(Generator(7, true).script(8, 60));
    compareAll(true);
    for (const char* change : kOtherPrograms) Raw(path_).exec(change);
    compareAll(true);
}

TEST_F(ListOwnerTest, RowsOfThisServersWritesAreListed) {
    open();
    Raw(path_).exec(
        "INSERT INTO accounts (account_id, email, name, password, created_at) "
        "VALUES (1, 'one@example.com', 'One', 'x', 0)");
    Client c{0, 1, "Salon", "", "", "", "", 10};
    ASSERT_FALSE(Create(c, *handle_));
    Customer cu{0, c.ClientID, "Ann", "1", "", "", 20};
    ASSERT_FALSE(Create(cu, *handle_));
    Question q{0, c.ClientID, cu.CustomerID, "Open?", 1, "pending", 30};
    ASSERT_FALSE(Create(q, *handle_));
    Answer a{0, c.ClientID, q.QuestionID, "Yes", 1, "active", 40};
    ASSERT_FALSE(Create(a, *handle_));
    auto answers = ListAnswersWithDetails(*handle_, 1, 0, 20, 0);
    ASSERT_TRUE(answers) << answers.error().text;
    ASSERT_EQ(answers->size(), 1u);
    EXPECT_EQ((*answers)[0].AnswerID, a.AnswerID);
    EXPECT_EQ(ListCustomers(*handle_, 1, 0, 20, 0)->size(), 1u);
    compareAll(false);
}

// A file an earlier version wrote (no owner columns; here with created_at
// columns that allow NULL, as files written by other tools may have) is
// migrated at start-up: the column is filled from the rows as they are.
TEST_F(ListOwnerTest, AnEarlierFileIsFilledAtStartUp) {
    std::string schema = kSchema;
    for (std::size_t at = schema.find("created_at INTEGER NOT NULL"); at != std::string::npos;
         at = schema.find("created_at INTEGER NOT NULL", at)) {
        schema.replace(at, 27, "created_at INTEGER");
    }
    {
        Raw raw(path_);
        raw.exec(schema);
        raw.exec(kIndexes);
        raw.exec(Generator(11, false).script(10, 80));
        raw.exec("UPDATE questions SET created_at = NULL WHERE question_id = 3");
    }
    open();
    compareAll(false);
    for (const char* change : kOtherPrograms) Raw(path_).exec(change);
    compareAll(false);
}

// A file whose triggers an earlier version wrote (here the client insert's
// without its WHEN) gets this version's at start-up, and its lists still
// match as other programs change it.
TEST_F(ListOwnerTest, TriggersOfAnEarlierVersionAreReplacedAtStartUp) {
    open();
    Raw(path_).exec(Generator(3, false).script(8, 60));
    handle_.reset();
    Raw(path_).exec(
        "DROP TRIGGER clients_owner_insert; "
        "CREATE TRIGGER clients_owner_insert AFTER INSERT ON clients BEGIN "
        "UPDATE customers SET account_id = NEW.account_id WHERE client_id = NEW.client_id; END");
    open();
    for (const std::string& trigger : ownerTriggers()) {
        const std::array<Value, 1> text{std::string_view(trigger)};
        const auto found = handle_->queryRow<std::int64_t>(
            "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND sql = ?", text);
        ASSERT_TRUE(found) << found.error().text;
        EXPECT_EQ(std::get<0>(*found), 1) << trigger;
    }
    for (const char* change : kOtherPrograms) Raw(path_).exec(change);
    compareAll(false);
}

// The statements written before the owner column still read a file this
// server made, since it only gained columns, triggers and indexes.
TEST_F(ListOwnerTest, TheEarlierStatementsReadThisServersFile) {
    open();
    Raw(path_).exec(Generator(5, false).script(6, 30));
    Database& db = *handle_;
    std::vector<Value> values;
    const std::string sql = ref::answersStatement({.accountID = 1}, -1, 0, values);
    auto answers = ref::run<AnswerWithDetails>(db, sql, values);
    ASSERT_TRUE(answers) << answers.error().text;
    for (const ref::ListText* list :
         {&ref::kCustomers, &ref::kServices, &ref::kSchedules, &ref::kPayments, &ref::kQuestions}) {
        values.clear();
        const std::string text = ref::statement(*list, {.accountID = 1}, -1, 0, values);
        Rows rows = db.query(text, std::span<const Value>(values));
        while (rows.next()) {
        }
        EXPECT_FALSE(rows.err()) << rows.err()->text;
    }
}

}  // namespace
}  // namespace crm::db::sqlite
