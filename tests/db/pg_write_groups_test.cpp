// Units of writes from several threads sharing a PostgreSQL transaction:
// each in a savepoint of its own, so that one that fails is undone alone and
// the others are committed and answered. Runs beside a cluster
// (tests/pg/with-cluster); skipped elsewhere.

#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "internal/db/postgres/database.hpp"
#include "tests/support/pg_database.hpp"

namespace crm::db::postgres {
namespace {

class PgWriteGroupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("CRM_TEST_PG") == nullptr) GTEST_SKIP() << "needs tests/pg/with-cluster";
        pg_ = std::make_unique<crm::testing::PgDatabase>();
        // One lane: whoever comes while it is taken waits for the next group.
        db_ =
            std::make_unique<Database>(pg_->uri(), PoolOptions{.connections = 2, .writeGroups = 1});
        ASSERT_FALSE(db_->query("CREATE TABLE t (v bigint CHECK (v >= 0))").err());
    }

    Err insert(std::int64_t v) {
        return db_->write(
            [v](Tx& tx) { return tx.query("INSERT INTO t (v) VALUES (?)", v).err(); });
    }

    std::int64_t rows() {
        const auto row = db_->queryRow<std::int64_t>("SELECT count(*) FROM t");
        EXPECT_TRUE(row) << row.error().text;
        return row ? std::get<0>(*row) : -1;
    }

    std::unique_ptr<crm::testing::PgDatabase> pg_;
    std::unique_ptr<Database> db_;
};

TEST_F(PgWriteGroupsTest, OneFailingUnitLeavesTheOthersCommittedAndAnswered) {
    // The first writer holds the lane until the others are in line, so that
    // they go into the next group together.
    std::latch holding(1);
    std::latch release(1);
    std::thread first([&] {
        EXPECT_FALSE(db_->write([&](Tx& tx) -> Err {
            if (auto r = tx.query("INSERT INTO t (v) VALUES (0)"); !r) return r.err();
            holding.count_down();
            release.wait();
            return std::nullopt;
        }));
    });
    holding.wait();
    // The third refuses its value; the others' are fine.
    const std::vector<std::int64_t> values{1, 2, -3, 4};
    std::vector<Err> results(values.size());
    std::vector<std::thread> writers;
    for (std::size_t i = 0; i < values.size(); ++i) {
        writers.emplace_back([&, i] { results[i] = insert(values[i]); });
    }
    while (db_->writersWaiting() < values.size()) std::this_thread::yield();
    release.count_down();
    first.join();
    for (auto& w : writers) w.join();

    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] < 0) {
            ASSERT_TRUE(results[i]);
            EXPECT_NE(results[i]->text.find("SQLSTATE 23514"), std::string::npos)
                << results[i]->text;
        } else {
            EXPECT_FALSE(results[i]) << results[i]->text;
        }
    }
    EXPECT_EQ(rows(), 4);
    // One commit of one unit, then one of the four queued.
    const WriteStats& stats = db_->writeStats();
    EXPECT_EQ(stats.units.load(), 5U);
    EXPECT_EQ(stats.batchSizes[0].load(), 1U);
    EXPECT_EQ(stats.batchSizes[2].load(), 1U);
}

TEST_F(PgWriteGroupsTest, AUnitThatThrowsIsUndoneAloneAndRethrownToItsWriter) {
    std::latch holding(1);
    std::latch release(1);
    std::thread first([&] {
        EXPECT_FALSE(db_->write([&](Tx&) -> Err {
            holding.count_down();
            release.wait();
            return std::nullopt;
        }));
    });
    holding.wait();
    bool threw = false;
    Err other;
    std::thread thrower([&] {
        try {
            (void)db_->write([](Tx& tx) -> Err {
                (void)tx.query("INSERT INTO t (v) VALUES (7)");
                throw std::runtime_error("work failed midway");
            });
        } catch (const std::runtime_error&) {
            threw = true;
        }
    });
    std::thread writer([&] { other = insert(8); });
    while (db_->writersWaiting() < 2) std::this_thread::yield();
    release.count_down();
    first.join();
    thrower.join();
    writer.join();
    EXPECT_TRUE(threw);
    EXPECT_FALSE(other) << other->text;
    const auto kept = db_->queryRow<std::int64_t>("SELECT COALESCE(sum(v), 0) FROM t");
    ASSERT_TRUE(kept) << kept.error().text;
    EXPECT_EQ(std::get<0>(*kept), 8);
}

}  // namespace
}  // namespace crm::db::postgres
