/*
 * Runs Database against a real file to pin down how it reuses statements, classifies errors,
 * isolates readers and groups writes. Each test starts from a new temporary directory holding one
 * database with the single-column table t. Single statements go straight through exec, query or
 * queryRow, while write() hands a Tx to a callback and the Err that comes back decides whether the
 * unit stays. The batching test also opens the file through SqlFile, to hold the write lock from
 * outside the Database.
 */
#include "internal/db/sqlite/database.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "internal/db/sqlite/schema.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"

namespace crm::db::sqlite {
namespace {

class DatabaseTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so tests may use db_ without
    // checking it.
    void SetUp() override {
        auto init = Init((dir_.path() / "db.sqlite").string());
        ASSERT_FALSE(init.err()) << init.err()->text;
        db_ = (*init);
        ASSERT_FALSE(db_->exec("CREATE TABLE t (v INTEGER)").err());
    }

    // Gives -1 when the query fails, which no real count equals, so the caller's comparison fails
    // too instead of reading an absent row.
    std::int64_t count() {
        const auto row = db_->queryRow<std::int64_t>("SELECT count(*) FROM t", {});
        EXPECT_TRUE(row) << row.error().text;
        return row ? std::get<0>(*row) : -1;
    }

    // Declared before db_ and so destroyed after it: the fixture drops its hold on the database
    // before the directory goes.
    crm::testing::TempDir dir_;
    std::shared_ptr<Database> db_;
};

TEST_F(DatabaseTest, KeptStatementsFollowSchemaChangesAndRebind) {
    for (int v : {1, 2, 3}) ASSERT_FALSE(db_->exec("INSERT INTO t (v) VALUES (?)", v).err());
    EXPECT_EQ(count(), 3);
    // Changes the schema between two runs of the same INSERT and count texts, so a statement kept
    // from before must adapt and also take the new value 4.
    ASSERT_FALSE(db_->exec("ALTER TABLE t ADD COLUMN w INTEGER").err());
    ASSERT_FALSE(db_->exec("INSERT INTO t (v) VALUES (?)", 4).err());
    EXPECT_EQ(count(), 4);

    // The table holds 1, 2, 3 and 4, so binding 2 selects 3 + 4 = 7.
    const std::array<Value, 1> over{toValue(std::int64_t{2})};
    const auto sum = db_->queryRow<std::int64_t>("SELECT sum(v) FROM t WHERE v > ?", over);
    ASSERT_TRUE(sum);
    EXPECT_EQ(std::get<0>(*sum), 7);

    // A statement that failed is kept reset and works again.
    ASSERT_FALSE(db_->exec("CREATE UNIQUE INDEX one_v ON t (v)").err());
    const auto dup = db_->exec("INSERT INTO t (v) VALUES (?)", 4);
    ASSERT_TRUE(dup.err());
    // SQLite's extended code for a unique violation, 19 + 8 * 256; the plain constraint code would
    // be 19.
    EXPECT_EQ(dup.err()->code, 2067);
    EXPECT_FALSE(db_->exec("INSERT INTO t (v) VALUES (?)", 5).err());
    EXPECT_EQ(count(), 5);
}

TEST_F(DatabaseTest, UniqueViolationIsToldFromOtherFailures) {
    ASSERT_FALSE(db_->exec("CREATE TABLE u (v INTEGER UNIQUE, w INTEGER NOT NULL)").err());
    ASSERT_FALSE(db_->exec("INSERT INTO u (v, w) VALUES (1, 1)").err());
    const auto repeated = db_->exec("INSERT INTO u (v, w) VALUES (1, 2)");
    ASSERT_TRUE(repeated.err());
    EXPECT_TRUE((repeated.err()->fault == Fault::Taken)) << repeated.err()->text;

    // Omitting w breaks NOT NULL. SQLite gives both failures the primary code 19, so only the
    // extended code tells this one from a repeated value.
    const auto missing = db_->exec("INSERT INTO u (v) VALUES (2)");
    ASSERT_TRUE(missing.err());
    EXPECT_FALSE((missing.err()->fault == Fault::Taken)) << missing.err()->text;
    EXPECT_FALSE((noRowsError().fault == Fault::Taken));
}

TEST_F(DatabaseTest, ReadTransactionKeepsItsSnapshotWhileWritersCommit) {
    ASSERT_FALSE(db_->exec("INSERT INTO t (v) VALUES (1)").err());
    {
        ReadTransaction reads(*db_);
        // This read comes before the writer starts, so the snapshot is fixed by now at the latest.
        EXPECT_EQ(count(), 1);
        // Runs on another thread because a write made on this one would be refused while the read
        // transaction is open.
        auto writer = std::async(
            std::launch::async, [this] { return db_->exec("INSERT INTO t (v) VALUES (2)").err(); });
        // The writer commits while this transaction reads, which goes on
        // seeing the state it started with.
        ASSERT_EQ(writer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        const auto err = writer.get();
        EXPECT_FALSE(err) << err->text;
        EXPECT_EQ(count(), 1);
    }
    EXPECT_EQ(count(), 2);
}

TEST_F(DatabaseTest, WritesAreRefusedWhereTheyWouldWaitForThemselves) {
    const std::string inRead = "db: a write cannot run inside a read transaction";
    const std::string inWrite = "db: a write cannot run inside another write";
    {
        ReadTransaction reads(*db_);
        const auto exec = db_->exec("INSERT INTO t (v) VALUES (1)");
        ASSERT_TRUE(exec.err());
        EXPECT_EQ(exec.err()->text, inRead);
        const auto write =
            db_->write([](Tx& tx) { return tx.exec("INSERT INTO t VALUES (1)").err(); });
        ASSERT_TRUE(write);
        EXPECT_EQ(write->text, inRead);
        // RETURNING lets an insert go through query(). The refusal shows up only on stepping:
        // next() gives no row and err() then tells why.
        Rows rows = db_->query("INSERT INTO t (v) VALUES (1) RETURNING v");
        EXPECT_FALSE(rows.next());
        ASSERT_TRUE(rows.err());
        EXPECT_EQ(rows.err()->text, inRead);
    }
    // Kept outside the callback so that the inner refusal can be checked apart from what write()
    // returns.
    Err nested;
    const auto err = db_->write([&](Tx& tx) {
        if (auto e = tx.exec("INSERT INTO t (v) VALUES (1)").err()) return e;
        // Goes through db_ rather than tx, so it counts as a second write and is refused.
        // Returning that error also undoes the first insert, which is why the final count is 0.
        nested = db_->exec("INSERT INTO t (v) VALUES (2)").err();
        return nested;
    });
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->text, inWrite);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, inWrite);
    EXPECT_EQ(count(), 0);
}

TEST_F(DatabaseTest, UnitOfWritesIsAllOrNothing) {
    ASSERT_FALSE(db_->exec("CREATE UNIQUE INDEX one_v ON t (v)").err());
    ASSERT_FALSE(db_->exec("INSERT INTO t (v) VALUES (1)").err());

    std::int64_t seen = 0;
    // Starting from the row 1, the unit adds 2 and counts two rows, then repeats 1 and breaks the
    // index. The error it returns takes row 2 away again, leaving one row.
    const auto failed = db_->write([&](Tx& tx) {
        if (auto e = tx.exec("INSERT INTO t (v) VALUES (2)").err()) return e;
        // The unit sees its own write before it commits.
        const std::array<Value, 0> none{};
        const auto row = tx.queryRow<std::int64_t>("SELECT count(*) FROM t", none);
        if (!row) return row.err();
        seen = std::get<0>(*row);
        return tx.exec("INSERT INTO t (v) VALUES (1)").err();
    });
    EXPECT_EQ(seen, 2);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, 2067);
    EXPECT_EQ(count(), 1);

    // An exception must undo the unit as an error does, and still reach the caller unchanged.
    EXPECT_THROW((void)db_->write([](Tx& tx) -> Err {
        (void)tx.exec("INSERT INTO t (v) VALUES (3)");
        throw std::runtime_error("unexpected");
    }),
                 std::runtime_error);
    EXPECT_EQ(count(), 1);

    // Inserting 3 under the unique index would fail if the row from the unit that threw were still
    // there.
    const auto kept = db_->write([](Tx& tx) -> Err {
        if (auto e = tx.exec("INSERT INTO t (v) VALUES (3)").err()) return e;
        return tx.exec("INSERT INTO t (v) VALUES (4)").err();
    });
    EXPECT_FALSE(kept) << kept->text;
    EXPECT_EQ(count(), 3);
}

// Writers that queue while another process holds the write lock go into one
// batch; the one that fails takes only its own writes with it.
TEST_F(DatabaseTest, FailingUnitInABatchFailsAlone) {
    // ABORT undoes only the statement that raised it and leaves the transaction open, so a unit's
    // earlier insert has to be undone separately.
    ASSERT_FALSE(db_->exec("CREATE TRIGGER odd BEFORE INSERT ON t WHEN NEW.v % 2 = 1 "
                           "BEGIN SELECT RAISE(ABORT, 'odd refused'); END")
                     .err());
    crm::testing::SqlFile other(dir_.path() / "db.sqlite");
    // IMMEDIATE takes the write lock at once, without waiting for a first write.
    other.exec("BEGIN IMMEDIATE");
    std::vector<std::future<Err>> writers;
    for (int v = 2; v <= 9; ++v) {
        writers.push_back(std::async(std::launch::async, [this, v] {
            return db_->write([v](Tx& tx) -> Err {
                // v * 10 is even and passes the trigger, so an odd unit fails only at its second
                // insert. For v = 3, row 30 goes in first and must vanish when 3 is refused.
                if (auto e = tx.exec("INSERT INTO t (v) VALUES (?)", v * 10).err()) return e;
                return tx.exec("INSERT INTO t (v) VALUES (?)", v).err();
            });
        }));
    }
    // Every writer is in line (the leader waits for the lock that `other`
    // holds) before the lock is given up, so that they share one batch.
    EXPECT_TRUE(crm::testing::waitFor([&] { return db_->writersAtGate() == writers.size(); },
                                      std::chrono::seconds(30)));
    // A zero wait only polls: no unit may report a result while the lock is still held elsewhere.
    for (auto& w : writers) {
        EXPECT_EQ(w.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    }
    other.exec("COMMIT");

    for (int v = 2; v <= 9; ++v) {
        SCOPED_TRACE(v);
        // Writers were started from v = 2, so v = 2 is slot 0 and v = 9 is slot 7.
        const Err err = writers[static_cast<std::size_t>(v - 2)].get();
        if (v % 2 == 1) {
            ASSERT_TRUE(err);
            EXPECT_EQ(err->text, "constraint failed: odd refused (1811)");
        } else {
            EXPECT_FALSE(err) << err->text;
        }
    }
    crm::testing::SqlFile check(dir_.path() / "db.sqlite");
    EXPECT_EQ(check.text("SELECT group_concat(v) FROM (SELECT v FROM t ORDER BY v)"),
              "2,4,6,8,20,40,60,80");
}

TEST_F(DatabaseTest, StoppedWritingQueryLetsTheNextWriterIn) {
    ASSERT_FALSE(db_->exec("INSERT INTO t (v) VALUES (1), (2), (3)").err());
    {
        // Stopped after its first row: the statement still holds the file's
        // write lock until it is reset.
        Rows rows = db_->query("UPDATE t SET v = v + 10 RETURNING v");
        ASSERT_TRUE(rows.next());
    }
    const auto after = db_->exec("INSERT INTO t (v) VALUES (4)");
    EXPECT_FALSE(after.err()) << after.err()->text;
    const auto sum = db_->queryRow<std::int64_t>("SELECT sum(v) FROM t", {});
    ASSERT_TRUE(sum);
    // SQLite applies the whole UPDATE before it returns the first row, so all three rows are
    // raised by 10 although one was read.
    EXPECT_EQ(std::get<0>(*sum), 11 + 12 + 13 + 4);
}

TEST_F(DatabaseTest, PooledConnectionsUseTheLogWithFullSync) {
    // The leases are held together so that three different connections are checked, not one handed
    // out repeatedly.
    std::vector<Lease> leases;
    for (int i = 0; i < 3; ++i) {
        auto lease = db_->acquire();
        ASSERT_TRUE(lease) << lease.error().text;
        leases.push_back(std::move(*lease));
    }
    for (const Lease& lease : leases) {
        for (const auto& [pragma, want] :
             {std::pair{"PRAGMA journal_mode", "wal"}, std::pair{"PRAGMA synchronous", "2"},
              std::pair{"PRAGMA journal_size_limit", "16777216"}}) {
            SCOPED_TRACE(pragma);
            sqlite3_stmt* stmt = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(lease.handle(), pragma, -1, &stmt, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), want);
            sqlite3_finalize(stmt);
        }
    }
}

}  // namespace
}  // namespace crm::db::sqlite
