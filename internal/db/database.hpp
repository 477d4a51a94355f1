#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/db/connection.hpp"
#include "internal/db/statement.hpp"
#include "internal/db/write_gate.hpp"

namespace crm::db {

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
// destroyed, whichever comes first.
class Rows {
public:
    Rows(Lease lease, StmtHandle stmt, std::unique_ptr<WriteTurn> turn)
        : lease_(std::move(lease)), stmt_(std::move(stmt)), turn_(std::move(turn)) {}
    explicit Rows(Error err) : err_(std::move(err)) {}

    // Steps to the next row; false at the end or on failure (see err()).
    bool next();

    // Reads the current row's leading columns, in order, into `fields`.
    template <class... F>
    Err scan(F&... fields) {
        Err err;
        int i = 0;
        ((err = err ? err : readColumn(stmt_.get(), i++, fields)), ...);
        return err;
    }

    // The failure that ended stepping, if any.
    const Err& err() const { return err_; }

    // Releases the statement and the connection.
    void close();

private:
    Lease lease_;
    StmtHandle stmt_;
    std::unique_ptr<WriteTurn> turn_;
    Err err_;
};

struct ExecResult {
    std::int64_t lastInsertId = 0;
    std::int64_t rowsAffected = 0;
    Err err;
};

// The shared database handle: a pool of connections to one file, safe for
// use from every thread at once. Idle connections are kept and reused; a new
// one is opened whenever none is idle.
class Database {
public:
    explicit Database(std::string path);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A connection, opened with the standard settings when none is idle.
    Lease acquire(Err& err);

    // Runs one statement to completion.
    ExecResult exec(std::string_view sql, std::span<const Value> args);
    template <class... A>
    ExecResult exec(std::string_view sql, const A&... args) {
        const std::array<Value, sizeof...(A)> values{toValue(args)...};
        return exec(sql, std::span<const Value>(values));
    }

    // Starts a query; its rows are read through the result.
    Rows query(std::string_view sql, std::span<const Value> args);
    template <class... A>
    Rows query(std::string_view sql, const A&... args) {
        const std::array<Value, sizeof...(A)> values{toValue(args)...};
        return query(sql, std::span<const Value>(values));
    }

    // Reads the first row of a query into `fields`; no row gives the
    // no-rows error.
    template <class... F>
    Err queryRow(std::string_view sql, std::span<const Value> args, F&... fields) {
        Rows rows = query(sql, args);
        if (!rows.next()) return rows.err() ? rows.err() : Err(noRowsError());
        return rows.scan(fields...);
    }

    // Runs a text of several statements without arguments, each committing
    // by itself; the first failure stops the rest.
    Err execScript(const std::string& sql);

    const std::string& path() const { return path_; }

private:
    friend class Lease;
    void release(std::unique_ptr<Connection> conn);

    std::string path_;
    WriteGate gate_;
    std::mutex mu_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

// Runs the statements of the constructing thread on one connection inside
// one read transaction until it is destroyed, so that a page's reads take the
// file's shared lock once instead of once each. Only for requests that read:
// a write inside would hold the lock it needs for the rest of the scope.
// Nested scopes and a failing BEGIN leave statements running as usual.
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

}  // namespace crm::db
