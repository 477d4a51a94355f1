#pragma once

#include <chrono>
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
#include "internal/db/sql/rows.hpp"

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
        return sql::scanColumns(*this, fields...);
    }

    // How many rows the statement changed.
    std::int64_t affected() const;

    // Reads column `i` of the current row.
    Err readAt(int i, std::int64_t& out) const;
    Err readAt(int i, int& out) const;
    Err readAt(int i, double& out) const;
    Err readAt(int i, std::string& out) const;

private:
    // The text of column `i`, or the scan error for `kind` when it is NULL.
    Result<std::string_view> text(int i, std::string_view kind) const;

    ResultHandle result_;
    int row_ = -1;
    int count_ = 0;
};

// How long a connection waits for the server: to open (the target's own
// connect_timeout, when it names one, wins), and for the answer to each
// statement once serving (zero: as long as it takes, for the schema's
// set-up and copy-data). A server that stops answering (stopped, hung, cut
// off without a reset) then costs a request this long, not forever.
inline constexpr std::chrono::milliseconds kConnectWait{1000};
inline constexpr std::chrono::milliseconds kAnswerWait{1000};

// One open connection, closed when destroyed. Each statement text is
// prepared once on it and run by name after that. Statements are sent
// without blocking and their answers awaited up to the connection's bound;
// past it the connection is given up, being in an unknown state.
class Connection {
public:
    // Connects to `target` (a libpq connection URI) within kConnectWait (or
    // the target's connect_timeout); fails with libpq's text as one line,
    // or with a server fault when the server did not answer in time.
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
    // has mostly arrived), within that use's bound; one that ran nothing is
    // only forgotten.
    void endReadOnly();

    // From now on each statement waits at most `wait` for its answer (zero:
    // no bound); past it the statement fails with a server fault and the
    // connection is no longer usable.
    void boundAnswers(std::chrono::milliseconds wait) { answerWait_ = wait; }

    // False once the connection is lost or given up: it is then dropped, not
    // reused.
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
    // The next result of what was sent (null at the end of a command's),
    // once it has come: what is unsent goes out first, and the wait for it
    // ends at `deadline`, the connection then given up.
    Result<ResultHandle> nextResult(std::chrono::steady_clock::time_point deadline);
    // The outcome of the one command just sent: the first failed result,
    // else the last; a failure of its own when the answer does not come in
    // time.
    Result<ResultHandle> answer();
    // When the wait for an answer sent now ends.
    std::chrono::steady_clock::time_point answerDeadline() const;
    // The failure of a statement on a connection given up.
    Error givenUp() const;

    pg_conn* conn_;
    std::chrono::milliseconds answerWait_{0};
    bool givenUp_ = false;
    std::unordered_map<std::string, std::string> names_;  // statement text -> its name
    std::vector<std::string> deferred_;                   // commands for the next round trip
    bool unread_ = false;                                 // endReadOnly's COMMIT, unanswered
};

}  // namespace crm::db::postgres
