#include "internal/db/database.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "internal/db/db.hpp"
#include "tests/support/server_process.hpp"

namespace crm::db {
namespace {

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto init = Init((dir_.path() / "db.sqlite").string());
        ASSERT_FALSE(init.err) << init.err->text;
        db_ = init.handle;
        ASSERT_FALSE(db_->exec("CREATE TABLE t (v INTEGER)").err);
    }

    std::int64_t count() {
        std::int64_t n = -1;
        const auto err = db_->queryRow("SELECT count(*) FROM t", {}, n);
        EXPECT_FALSE(err) << err->text;
        return n;
    }

    crm::testing::TempDir dir_;
    std::shared_ptr<Database> db_;
};

TEST_F(DatabaseTest, KeptStatementsFollowSchemaChangesAndRebind) {
    for (int v : {1, 2, 3}) ASSERT_FALSE(db_->exec("INSERT INTO t (v) VALUES (?)", v).err);
    EXPECT_EQ(count(), 3);
    ASSERT_FALSE(db_->exec("ALTER TABLE t ADD COLUMN w INTEGER").err);
    ASSERT_FALSE(db_->exec("INSERT INTO t (v) VALUES (?)", 4).err);
    EXPECT_EQ(count(), 4);

    std::int64_t sum = 0;
    const std::array<Value, 1> over{toValue(std::int64_t{2})};
    ASSERT_FALSE(db_->queryRow("SELECT sum(v) FROM t WHERE v > ?", over, sum));
    EXPECT_EQ(sum, 7);

    // A statement that failed is kept reset and works again.
    ASSERT_FALSE(db_->exec("CREATE UNIQUE INDEX one_v ON t (v)").err);
    const auto dup = db_->exec("INSERT INTO t (v) VALUES (?)", 4);
    ASSERT_TRUE(dup.err);
    EXPECT_EQ(dup.err->code, 2067);
    EXPECT_FALSE(db_->exec("INSERT INTO t (v) VALUES (?)", 5).err);
    EXPECT_EQ(count(), 5);
}

TEST_F(DatabaseTest, ReadTransactionSeesOneStateAndLetsWritersFinishAfter) {
    ASSERT_FALSE(db_->exec("INSERT INTO t (v) VALUES (1)").err);
    std::future<Err> writer;
    {
        ReadTransaction reads(*db_);
        EXPECT_EQ(count(), 1);
        writer = std::async(std::launch::async,
                            [this] { return db_->exec("INSERT INTO t (v) VALUES (2)").err; });
        // The writer cannot commit while this transaction reads.
        EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        EXPECT_EQ(count(), 1);
    }
    const auto err = writer.get();
    EXPECT_FALSE(err) << err->text;
    EXPECT_EQ(count(), 2);
}

}  // namespace
}  // namespace crm::db
