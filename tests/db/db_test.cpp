/*
 * Checks what Init leaves behind when the path does not exist yet, when the file has an older
 * clients table, and when the path or file cannot be used. Successful starts are followed by a
 * look at the file through SqlFile, so the stored schema and rows are checked apart from the
 * Database that made them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "internal/db/sqlite/schema.hpp"
#include "tests/db/crud_calls.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"

namespace crm::db::sqlite {
namespace {

using crm::testing::SqlFile;
using crm::testing::TempDir;

const char* const kTables[] = {"accounts",   "sessions", "clients",   "customers", "services",
                               "scheduling", "payments", "questions", "answers"};

TEST(Init, CreatesDirectoryAndTablesAndReopensUnchanged) {
    TempDir tmp;
    const auto file = tmp.path() / "data" / "nested" / "crm.db";
    {
        // Neither data nor nested exists yet, so Init has to create both levels.
        auto init = Init(file.string());
        ASSERT_FALSE(init.err()) << init.err()->text;
        auto made = (*init)->exec(
            "INSERT INTO clients (account_id, name, created_at) "
            "VALUES (1, 'Kept', 1)");
        ASSERT_FALSE(made.err());
    }
    struct stat st {};
    ASSERT_EQ(::stat((tmp.path() / "data").c_str(), &st), 0);
    EXPECT_EQ(
        st.st_mode & 0777, 0755 & ~[] {
            // The umask can be read only by setting it, so it is put back at once. A mask of 022
            // leaves 0755, and 077 leaves 0700.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return mask;
        }());

    // The second start takes the "duplicate column" branch and keeps rows.
    auto again = Init(file.string());
    ASSERT_FALSE(again.err()) << again.err()->text;
    SqlFile sql(file);
    for (const char* table : kTables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(sql.number(std::string("SELECT count(*) FROM sqlite_master WHERE name = '") +
                             table + "'"),
                  1);
    }
    EXPECT_EQ(sql.text("SELECT name FROM clients"), "Kept");
}

TEST(Init, MigratesClientsWithoutAccountColumn) {
    TempDir tmp;
    const auto file = tmp.path() / "old.db";
    {
        SqlFile old(file);
        old.exec(
            "CREATE TABLE clients (client_id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "name TEXT NOT NULL, phone TEXT, email TEXT, address TEXT, notes TEXT, "
            "created_at INTEGER NOT NULL);"
            "INSERT INTO clients (name, created_at) VALUES ('Old', 1);");
    }
    auto init = Init(file.string());
    ASSERT_FALSE(init.err()) << init.err()->text;

    SqlFile sql(file);
    // The added column has no owner to give old rows, so it stays NULL.
    EXPECT_EQ(sql.text("SELECT account_id FROM clients WHERE name = 'Old'"), "NULL");
    auto listed = ListClients(*(*init), 1, -1, 0);
    ASSERT_FALSE(listed.err());
    // NULL equals no account number, so the old client is not listed for account 1.
    EXPECT_TRUE(listed->empty());
}

TEST(Init, ReportsEachFailingStep) {
    TempDir tmp;
    // A plain file stands where the data directory should go, so creating the directory fails
    // before any database is opened.
    std::ofstream(tmp.path() / "file") << "x";
    auto blocked = Init((tmp.path() / "file" / "crm.db").string());
    ASSERT_TRUE(blocked.err());
    EXPECT_EQ(blocked.err()->text, "failed to create data directory: mkdir " +
                                       (tmp.path() / "file").string() + ": Not a directory");
    EXPECT_FALSE(blocked);

    // SQLite reads the file header lazily, so these bytes are rejected at the first statement and
    // the error names the schema step, not the opening.
    std::ofstream(tmp.path() / "junk.db") << std::string(4096, 'j');
    auto junk = Init((tmp.path() / "junk.db").string());
    ASSERT_TRUE(junk.err());
    EXPECT_TRUE(junk.err()->text.starts_with("failed to create schema: file is not a database"))
        << junk.err()->text;
}

}  // namespace
}  // namespace crm::db::sqlite
