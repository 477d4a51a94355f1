// The shared handle under several threads at once: pooled connections lent
// and given back while others read and write, and units of writes from many
// threads sharing commits while each stays all or nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/db/sqlite/database.hpp"
#include "internal/db/sqlite/schema.hpp"
#include "tests/support/server_process.hpp"

namespace crm::db::sqlite {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 40;

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto init = Init((dir_.path() / "pool.db").string());
        ASSERT_TRUE(init) << init.error().text;
        db_ = std::move(*init);
        ASSERT_FALSE(db_->exec("CREATE TABLE t (v INTEGER UNIQUE, who INTEGER)").err());
    }

    std::int64_t count(const char* sql) {
        const auto row = db_->queryRow<std::int64_t>(sql, {});
        EXPECT_TRUE(row) << row.error().text;
        return row ? std::get<0>(*row) : -1;
    }

    // Runs `work(thread)` on kThreads threads at once.
    template <class F>
    static void onThreads(F work) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
        for (auto& thread : threads) thread.join();
    }

    crm::testing::TempDir dir_;
    std::shared_ptr<Database> db_;
};

TEST_F(PoolTest, ThreadsReadBackTheirOwnWritesWhileOthersWrite) {
    std::array<std::vector<std::int64_t>, kThreads> ids;
    std::array<int, kThreads> misreads{};
    onThreads([&](int t) {
        for (int i = 0; i < kRounds; ++i) {
            const std::int64_t v = t * kRounds + i;
            const auto written = db_->exec("INSERT INTO t (v, who) VALUES (?, ?)", v, t);
            if (!written) {
                ++misreads[t];
                continue;
            }
            ids[t].push_back(written->lastInsertId);
            const std::array<Value, 1> byId{written->lastInsertId};
            const auto read = db_->queryRow<std::int64_t>("SELECT v FROM t WHERE rowid = ?", byId);
            if (!read || std::get<0>(*read) != v) {
                ++misreads[t];
            }
            // A page's reads in one snapshot, on the connection it pins.
            ReadTransaction page(*db_);
            const std::array<Value, 1> byWho{std::int64_t{t}};
            const auto mine =
                db_->queryRow<std::int64_t>("SELECT count(*) FROM t WHERE who = ?", byWho);
            if (!mine || std::get<0>(*mine) != i + 1) {
                ++misreads[t];
            }
        }
    });
    std::set<std::int64_t> distinct;
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(misreads[t], 0);
        EXPECT_EQ(ids[t].size(), static_cast<std::size_t>(kRounds));
        distinct.insert(ids[t].begin(), ids[t].end());
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kRounds));
    EXPECT_EQ(count("SELECT count(*) FROM t"), kThreads * kRounds);
}

// Every third unit fails on its second statement (a repeated value): its
// first write must go with it, whatever batch it shared.
TEST_F(PoolTest, UnitsFromManyThreadsStayAllOrNothing) {
    std::array<int, kThreads> kept{};
    std::array<int, kThreads> wrong{};
    onThreads([&](int t) {
        for (int i = 0; i < kRounds; ++i) {
            const std::int64_t v = 2 * (t * kRounds + i);
            const bool fails = i % 3 == 0;
            const Err err = db_->write([&](Tx& tx) -> Err {
                if (auto e = tx.exec("INSERT INTO t (v, who) VALUES (?, ?)", v, t).err()) return e;
                return tx.exec("INSERT INTO t (v, who) VALUES (?, ?)", fails ? v : v + 1, t).err();
            });
            if (fails != static_cast<bool>(err)) ++wrong[t];
            if (err && err->fault != Fault::Taken) ++wrong[t];
            if (!err) ++kept[t];
        }
    });
    int units = 0;
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(wrong[t], 0);
        units += kept[t];
    }
    EXPECT_EQ(count("SELECT count(*) FROM t"), 2 * units);
    // Only whole pairs are stored.
    EXPECT_EQ(count("SELECT count(*) FROM t WHERE v % 2 = 0 AND v + 1 NOT IN (SELECT v FROM t)"),
              0);
}

}  // namespace
}  // namespace crm::db::sqlite
