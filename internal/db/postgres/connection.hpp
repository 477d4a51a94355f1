#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/postgres/value.hpp"
#include "internal/db/result.hpp"

struct pg_conn;
struct pg_result;

namespace crm::db::postgres {

struct ResultDeleter {
    void operator()(pg_result* r) const;
};
using ResultHandle = std::unique_ptr<pg_result, ResultDeleter>;

// The rows of a query, all received; readable after the connection has gone
// back to its pool.
class Rows {
public:
    explicit Rows(ResultHandle result);

    // Steps to the next row; false after the last.
    bool next() { return ++row_ < count_; }

    // Reads the current row's leading columns, in order, into `fields`; a
    // NULL fails with the scan error for the field's kind.
    template <class... F>
    Err scan(F&... fields) {
        Err err;
        int i = 0;
        const auto read = [&](auto& field) {
            if (Err failed = readColumn(i++, field)) {
                err = std::move(failed);
                return false;
            }
            return true;
        };
        (read(fields) && ...);
        return err;
    }

    // How many rows the statement changed.
    std::int64_t affected() const;

    // Reads column `i` of the current row.
    Err readAt(int i, std::int64_t& out) const { return readColumn(i, out); }
    Err readAt(int i, int& out) const { return readColumn(i, out); }
    Err readAt(int i, double& out) const { return readColumn(i, out); }
    Err readAt(int i, std::string& out) const { return readColumn(i, out); }

private:
    Err readColumn(int i, std::int64_t& out) const;
    Err readColumn(int i, int& out) const;
    Err readColumn(int i, double& out) const;
    Err readColumn(int i, std::string& out) const;
    // The text of column `i`, or the scan error for `kind` when it is NULL.
    Result<std::string_view> text(int i, std::string_view kind) const;

    ResultHandle result_;
    int row_ = -1;
    int count_ = 0;
};

// One open connection, closed when destroyed. Each statement text is
// prepared once on it and run by name after that.
class Connection {
public:
    // Connects to `target` (a libpq connection URI); fails with libpq's text
    // as one line.
    static Result<std::unique_ptr<Connection>> open(const std::string& target);

    explicit Connection(pg_conn* conn) : conn_(conn) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs the statement `sql` (placeholders written `?`) with `args`.
    Result<Rows> run(std::string_view sql, std::span<const Value> args);

    // Runs a text without arguments, of one or several statements (the
    // deferred commands first, in the same round trip).
    Err script(const std::string& sql);

    // Queues a command without arguments or rows (BEGIN, SAVEPOINT,
    // RELEASE) to go out ahead of the next statement, in the same round
    // trip; should it fail, that statement fails with its error.
    void defer(std::string sql) { deferred_.push_back(std::move(sql)); }

    // Ends a read-only transaction: sends its COMMIT without waiting for the
    // answer, which the next use of the connection reads first (by then it
    // has mostly arrived); one that ran nothing is only forgotten.
    void endReadOnly();

    // False once the connection is lost: it is then dropped, not reused.
    bool usable() const;

    // Whether no transaction is open or in progress on the connection, nor
    // deferred; the COMMIT that endReadOnly sent counts as done (should it
    // fail, its reader rolls back).
    bool idle() const;

private:
    // Reads the answer of the COMMIT endReadOnly sent, if any.
    Err settle();
    // Runs prepared statement `name` behind the deferred commands, in one
    // round trip; prepares it first when `text` is given, and sets
    // `prepared` once the engine has.
    Result<Rows> runPipelined(const std::string& name, const std::string* text, bool& prepared,
                              int count, const char* const* values, const int* lengths,
                              const int* formats);

    pg_conn* conn_;
    std::unordered_map<std::string, std::string> names_;  // statement text -> its name
    std::vector<std::string> deferred_;                   // commands for the next round trip
    bool unread_ = false;                                 // endReadOnly's COMMIT, unanswered
};

}  // namespace crm::db::postgres
