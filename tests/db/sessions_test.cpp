// The sessions of the SQLite store: a login's session against the hash it
// checked, the bound per account, and the removal of expired sessions.
#include <gtest/gtest.h>

#include <string>

#include "internal/db/sqlite/sqlite_store.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"

namespace crm::db::sqlite {
namespace {

using crm::testing::SqlFile;
using crm::testing::TempDir;

class SessionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = open((tmp_.path() / "crm.db").string());
        ASSERT_TRUE(opened) << opened.error().text;
        store_ = std::move(*opened);
        sql_ = std::make_unique<SqlFile>(tmp_.path() / "crm.db");
        sql_->exec(
            "INSERT INTO accounts (account_id, email, name, password, created_at) "
            "VALUES (1, 'a@example.com', 'A', 'hash-1', 0), (2, 'b@example.com', 'B', 'x', 0)");
    }

    std::int64_t count(const std::string& where) {
        return sql_->number("SELECT count(*) FROM sessions WHERE " + where);
    }

    TempDir tmp_;
    std::shared_ptr<SqliteStore> store_;
    std::unique_ptr<SqlFile> sql_;
};

TEST_F(SessionsTest, StoresALoginOnlyWhileItsCheckedHashIsTheAccounts) {
    SessionStore& sessions = store_->sessions();
    EXPECT_FALSE(sessions.create({"s1", 1, 100}, "hash-1"));
    EXPECT_EQ(count("session_id = 's1' AND account_id = 1 AND expires = 100"), 1);

    // A password change committed while the login hashed.
    sql_->exec("UPDATE accounts SET password = 'hash-2' WHERE account_id = 1");
    const Err stale = sessions.create({"s2", 1, 100}, "hash-1");
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->text, kNoRowsText);
    EXPECT_EQ(count("session_id = 's2'"), 0);
    EXPECT_TRUE(sessions.create({"s3", 3, 100}, "hash-1"));  // no such account
    EXPECT_FALSE(sessions.create({"s4", 1, 100}, "hash-2"));
}

TEST_F(SessionsTest, ALoginBeyondTheBoundEndsTheAccountsOldest) {
    SessionStore& sessions = store_->sessions();
    sql_->exec("INSERT INTO sessions VALUES ('other', 2, 1000)");
    for (int i = 0; i < kMaxSessionsPerAccount + 5; ++i) {
        // Equal expiry times keep their order of insertion.
        ASSERT_FALSE(sessions.create({"s" + std::to_string(i), 1, 1000 + i / 2}, "hash-1")) << i;
    }
    EXPECT_EQ(count("account_id = 1"), kMaxSessionsPerAccount);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(count("session_id = 's" + std::to_string(i) + "'"), 0);
    EXPECT_EQ(count("session_id = 's5'"), 1);
    EXPECT_EQ(count("account_id = 2"), 1);
}

TEST_F(SessionsTest, RemovesExpiredSessionsABatchAtATime) {
    sql_->exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
        "INSERT INTO sessions SELECT 'old' || i, 1, 500 FROM n;"
        "INSERT INTO sessions VALUES ('ends-now', 1, 1000), ('live', 1, 1001)");
    SessionStore& sessions = store_->sessions();
    for (const std::int64_t want : {500, 500, 201, 0}) {
        const auto removed = sessions.removeExpired(1000, 500);
        ASSERT_TRUE(removed) << removed.error().text;
        EXPECT_EQ(*removed, want);
    }
    EXPECT_EQ(count("1"), 1);
    EXPECT_EQ(count("session_id = 'live'"), 1);
}

}  // namespace
}  // namespace crm::db::sqlite
