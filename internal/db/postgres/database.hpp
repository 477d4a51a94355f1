#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/db/pool_options.hpp"
#include "internal/db/postgres/connection.hpp"
#include "internal/db/write_stats.hpp"

namespace crm::db::postgres {

class Database;
class WriteGroups;
struct QueuedWrite;

// A pooled connection, handed back when destroyed (or dropped when it was
// lost); or the one lent by the thread's read scope, which keeps it.
class Lease {
public:
    Lease(Database* pool, std::unique_ptr<Connection> conn) : pool_(pool), conn_(std::move(conn)) {}
    explicit Lease(Connection* lent) : lent_(lent) {}
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();

    Connection& operator*() const { return conn_ ? *conn_ : *lent_; }
    Connection* operator->() const { return conn_ ? conn_.get() : lent_; }

private:
    Database* pool_ = nullptr;
    std::unique_ptr<Connection> conn_;
    Connection* lent_ = nullptr;
};

// The leading columns of the first row of `rows`, read as the given types;
// no row gives the no-rows error.
template <class... F>
Result<std::tuple<F...>> readFirstRow(Result<Rows> rows) {
    if (!rows) return std::move(rows).error();
    return sql::readFirstRow<F...>(std::move(*rows));
}

// Runs statements on one connection: a write unit's transaction, or the
// pool's own single statements.
class Session {
public:
    explicit Session(Connection& conn) : conn_(conn) {}

    Connection& connection() const { return conn_; }

    Result<Rows> query(std::string_view sql, std::span<const Value> args) {
        return conn_.run(sql, args);
    }
    template <class... A>
    Result<Rows> query(std::string_view sql, const A&... args) {
        const std::array<Value, sizeof...(A)> values{toValue(args)...};
        return conn_.run(sql, values);
    }
    template <class... F, class... A>
    Result<std::tuple<F...>> queryRow(std::string_view sql, const A&... args) {
        return readFirstRow<F...>(query(sql, args...));
    }

private:
    Connection& conn_;
};

// The statements of one unit of writes.
using Tx = Session;
using WriteWork = std::function<Err(Tx&)>;

// A bounded pool of connections to one database, safe for use from every
// thread at once. Connections are opened as needed up to the bound; a lost
// one is dropped, and so are the idle ones opened before it was lost, so
// the next request connects afresh. With PoolOptions::writeGroups, writes
// from several threads share transactions (see WriteGroups).
class Database {
public:
    // How long a request waits for a connection when all are in use, unless
    // told (--pg-wait): about as long as a statement may wait for its answer
    // (kAnswerWait), so that a stuck server is answered 503 within about a
    // second either way.
    static constexpr std::chrono::milliseconds kAcquireWait = PoolOptions{}.wait;

    Database(std::string target, PoolOptions options);
    // A pool of `maxConnections` with the other options' defaults.
    Database(std::string target, std::size_t maxConnections)
        : Database(std::move(target), PoolOptions{.connections = maxConnections}) {}
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // From now on every statement waits at most `wait` for the server's
    // answer (see Connection::boundAnswers); until then, as long as it takes
    // (the schema's set-up at start-up may build indexes over every row).
    void boundAnswers(std::chrono::milliseconds wait) {
        answerWait_.store(wait.count(), std::memory_order_relaxed);
    }

    // A connection: the read scope's on its thread, an idle one, or a new
    // one; fails when none can be opened or none comes free in time.
    Result<Lease> acquire();

    // Runs one statement by itself.
    Result<Rows> query(std::string_view sql, std::span<const Value> args);
    template <class... A>
    Result<Rows> query(std::string_view sql, const A&... args) {
        const std::array<Value, sizeof...(A)> values{toValue(args)...};
        return query(sql, std::span<const Value>(values));
    }
    template <class... F, class... A>
    Result<std::tuple<F...>> queryRow(std::string_view sql, const A&... args) {
        return readFirstRow<F...>(query(sql, args...));
    }

    // Runs `work` as one unit of writes: all of its statements take effect
    // or none. Fails with the work's first error or the commit's, and at
    // once inside a read scope. Grouped, it runs in a savepoint of the
    // group's transaction: a unit that fails is undone alone, and returns
    // once the group has committed.
    Err write(const WriteWork& work);

    // Writers queued for a group's lane (0 without groups).
    std::size_t writersWaiting();

    // What write() has committed since the pool was made: one unit a commit.
    const WriteStats& writeStats() const { return stats_; }

    // While one lives on a thread, the thread's reads share one snapshot
    // (one read-only transaction), begun by the first of them: a request
    // that reads nothing (a static file, a form) never waits for the
    // server. Nested scopes add nothing.
    class ReadScope;

private:
    friend class Lease;
    void giveBack(std::unique_ptr<Connection> conn);
    // An idle connection or a new one, bounded as boundAnswers says.
    Result<Lease> lease();
    // Commits one group of units (write_groups.cpp).
    void runGroup(const std::vector<QueuedWrite*>& group);
    // Counts a commit of `units` begun at `began`.
    void countCommit(std::size_t units, std::chrono::steady_clock::time_point began);

    const std::string target_;
    const PoolOptions options_;
    const std::size_t max_;
    std::mutex mu_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;  // idle and leased
    std::atomic<std::chrono::milliseconds::rep> answerWait_{0};
    WriteStats stats_;
    std::unique_ptr<WriteGroups> groups_;
};

class Database::ReadScope {
public:
    explicit ReadScope(Database& db);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    bool outer_ = false;
};

}  // namespace crm::db::postgres
