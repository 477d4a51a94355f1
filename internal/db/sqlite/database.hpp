#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "internal/db/sql/rows.hpp"
#include "internal/db/sqlite/connection.hpp"
#include "internal/db/sqlite/file_watch.hpp"
#include "internal/db/sqlite/statement.hpp"
#include "internal/db/sqlite/write_gate.hpp"
#include "internal/db/write_stats.hpp"

namespace crm::db::sqlite {

class Database;

// A pooled connection, handed back to its pool when destroyed; or one lent
// by the thread's open read transaction, which keeps it.
class Lease {
public:
    Lease() = default;
    Lease(Database* pool, std::unique_ptr<Connection> conn) : pool_(pool), conn_(std::move(conn)) {}
    explicit Lease(Connection* lent) : lent_(lent) {}
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&& other) noexcept;
    ~Lease();

    explicit operator bool() const { return conn_ != nullptr || lent_ != nullptr; }
    Connection* connection() const { return conn_ ? conn_.get() : lent_; }
    sqlite3* handle() const { return connection()->handle(); }

private:
    void giveBack();

    Database* pool_ = nullptr;
    std::unique_ptr<Connection> conn_;
    Connection* lent_ = nullptr;
};

// The result set of a query. It holds its connection until it is closed or
// destroyed, whichever comes first; a writing query also holds a solo turn
// at the write gate, given back only after its statement has been reset.
class Rows {
public:
    Rows(Lease lease, StmtHandle stmt, std::unique_ptr<WriteTurn> turn)
        : lease_(std::move(lease)), stmt_(std::move(stmt)), turn_(std::move(turn)) {}
    explicit Rows(Error err) : err_(std::move(err)) {}
    Rows(Rows&& other) noexcept = default;
    Rows& operator=(Rows&& other) noexcept;
    ~Rows() { close(); }

    // Steps to the next row; false at the end or on failure (see err()).
    bool next();

    // Reads the current row's leading columns, in order, into `fields`.
    template <class... F>
    Err scan(F&... fields) {
        return sql::scanColumns(*this, fields...);
    }

    // Reads column `i` of the current row into `field`.
    template <class F>
    Err readAt(int i, F& field) {
        return readColumn(stmt_.get(), i, field);
    }

    // The failure that ended stepping, if any.
    const Err& err() const { return err_; }

    // Resets the statement, then gives back the turn and the connection.
    void close();

private:
    Lease lease_;
    StmtHandle stmt_;
    std::unique_ptr<WriteTurn> turn_;
    Err err_;
};

// What a statement run to its end reports.
struct Written {
    std::int64_t lastInsertId = 0;
    std::int64_t rowsAffected = 0;
};

// The statements of one unit of writes, run on the batch's connection inside
// the unit's own savepoint: they see the unit's earlier writes, and a unit
// that fails leaves none of them.
class Tx {
public:
    explicit Tx(Connection& conn) : conn_(conn) {}
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;

    Result<Written> exec(std::string_view sql, std::span<const Value> args);
    template <class... A>
    Result<Written> exec(std::string_view sql, const A&... args) {
        const std::array<Value, sizeof...(A)> values{toValue(args)...};
        return exec(sql, std::span<const Value>(values));
    }

    Rows query(std::string_view sql, std::span<const Value> args);

    template <class... F>
    Result<std::tuple<F...>> queryRow(std::string_view sql, std::span<const Value> args) {
        return sql::readFirstRow<F...>(query(sql, args));
    }

private:
    Connection& conn_;
};

// The shared database handle: a pool of connections to one file, safe for
// use from every thread at once. Idle connections are kept and reused; a new
// one is opened whenever none is idle, and a faulted one (see
// Connection::faulted) is closed when it is given back. Writes are refused
// once the path no longer names the file the pool opened (see FileWatch).
class Database {
public:
    explicit Database(std::string path, OpenOptions options = {});
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A connection, opened with the standard settings when none is idle; only
    // the first one opened may create the file. Fails with the watch's
    // refusal rather than open a file other than the one first opened.
    Result<Lease> acquire();

    // Runs one statement to completion; a writing one as a unit of writes
    // of its own (see write).
    Result<Written> exec(std::string_view sql, std::span<const Value> args);
    template <class... A>
    Result<Written> exec(std::string_view sql, const A&... args) {
        const std::array<Value, sizeof...(A)> values{toValue(args)...};
        return exec(sql, std::span<const Value>(values));
    }

    // Starts a query; its rows are read through the result. A writing query
    // holds the write side alone until its rows are closed.
    Rows query(std::string_view sql, std::span<const Value> args);
    template <class... A>
    Rows query(std::string_view sql, const A&... args) {
        const std::array<Value, sizeof...(A)> values{toValue(args)...};
        return query(sql, std::span<const Value>(values));
    }

    // The first row of a query, its columns read as the given types; no row
    // gives the no-rows error.
    template <class... F>
    Result<std::tuple<F...>> queryRow(std::string_view sql, std::span<const Value> args) {
        return sql::readFirstRow<F...>(query(sql, args));
    }

    // Runs `work` as one unit of writes: all of its statements take effect
    // or none. It shares a transaction with the units queued beside it, each
    // in a savepoint of its own, and returns once that transaction has
    // committed. Fails with the unit's own first error (its writes undone,
    // the others' kept), with the commit's error when the commit fails, and
    // at once when called inside a read transaction or another write.
    Err write(const WriteWork& work);

    // Runs a text of several statements without arguments, each committing
    // by itself; the first failure stops the rest.
    Err execScript(const std::string& sql);

    const std::string& path() const { return path_; }
    const OpenOptions& options() const { return options_; }
    const WriteStats& writeStats() const { return stats_; }

    // Copies every page of the -wal file into the file and empties it
    // (TRUNCATE), waiting for this process's writers; fails when a reader
    // elsewhere keeps part of it in use.
    Err checkpoint();

    // After writes that removed personal data: the connections delete with
    // secure_delete, so the file keeps no copy of what they removed, but
    // the -wal file still holds the pages as they were before. Copies it
    // into the file and cuts it to nothing (a checkpoint that truncates),
    // unless Litestream takes care of checkpoints (it then keeps them until
    // its own). A failure goes where reportTo says.
    void dropOldPages();

    // Closes the idle connections, so that the next ones open the file as
    // it is now: once it has switched to WAL, each opens its -wal file as it
    // opens (see Connection::open).
    void closeIdle();

    // Writers at the write gate: the one that holds it and those in line
    // behind it, so that a caller can see a batch gather.
    std::size_t writersAtGate() { return gate_.waiting(); }

    // Where the one line saying that writes are refused for good goes, and
    // a failure of dropOldPages (standard error by default).
    void reportTo(std::function<void(const std::string&)> report) {
        report_ = report;
        watch_.reportTo(std::move(report));
    }

private:
    friend class Lease;
    void release(std::unique_ptr<Connection> conn);

    // The reason a write may not start on this thread now, if any.
    Err refuseWriteHere();
    // The watch's refusal, for a writer that holds the write side.
    Err refuseMovedFile() { return watch_.check(); }
    // Runs one batch of units (the write gate's runner).
    void runBatch(WriteGate& gate);

    std::string path_;
    OpenOptions options_;
    WriteStats stats_;
    FileWatch watch_;
    WriteGate gate_;
    std::function<void(const std::string&)> report_;
    std::mutex mu_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::atomic<bool> opened_{false};
};

// Runs the statements of the constructing thread on one connection inside
// one read transaction until it is destroyed, so that a page's reads see one
// state of the file. Only for requests that read: a write on the thread
// meanwhile fails at once rather than miss what it wrote or pin the log.
// Keep it short, a page's reads: while it is open a checkpoint cannot move
// past its snapshot and the -wal file grows. Nested scopes and a failing
// BEGIN leave statements running as usual.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Lease lease_;
    bool open_ = false;
};

}  // namespace crm::db::sqlite
