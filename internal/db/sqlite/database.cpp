#include "internal/db/sqlite/database.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <exception>
#include <utility>

#include "internal/db/sqlite/engine_error.hpp"

namespace crm::db::sqlite {
namespace {

// Memory statistics take a global mutex on every allocation; nothing here
// reads them. The setting is only accepted before the library initialises.
void configureLibraryOnce() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

// The connection of this thread's open read transaction, if any.
struct Pin {
    const Database* db = nullptr;
    Connection* conn = nullptr;
};
thread_local Pin pinned;

// Runs a statement without arguments or rows on `conn`, reusing its kept
// statement: BEGIN, SAVEPOINT and COMMIT run on every page and write.
Err runSimple(Connection& conn, std::string_view sql) {
    auto stmt = prepare(conn, sql, {});
    if (!stmt) return stmt.err();
    const int rc = sqlite3_step(stmt->get());
    if (rc != SQLITE_DONE) return conn.fail(rc);
    return std::nullopt;
}

// Steps a prepared statement to its end.
Result<Written> stepToEnd(sqlite3_stmt* stmt, Connection& conn) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return conn.fail(rc);
    return Written{sqlite3_last_insert_rowid(conn.handle()), sqlite3_changes64(conn.handle())};
}

}  // namespace

Lease& Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        giveBack();
        pool_ = other.pool_;
        conn_ = std::move(other.conn_);
        lent_ = std::exchange(other.lent_, nullptr);
    }
    return *this;
}

Lease::~Lease() { giveBack(); }

void Lease::giveBack() {
    if (conn_ && pool_ != nullptr) pool_->release(std::move(conn_));
    conn_.reset();
    lent_ = nullptr;
}

Rows& Rows::operator=(Rows&& other) noexcept {
    if (this != &other) {
        close();
        lease_ = std::move(other.lease_);
        stmt_ = std::move(other.stmt_);
        turn_ = std::move(other.turn_);
        err_ = std::move(other.err_);
    }
    return *this;
}

bool Rows::next() {
    if (!stmt_) return false;
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) err_ = lease_.connection()->fail(rc);
    close();
    return false;
}

void Rows::close() {
    // A writing statement ends its transaction when reset; only then may the
    // next writer have the file.
    stmt_.reset();
    turn_.reset();
    lease_ = Lease();
}

Result<Written> Tx::exec(std::string_view sql, std::span<const Value> args) {
    auto stmt = prepare(conn_, sql, args);
    if (!stmt) return std::move(stmt).error();
    return stepToEnd(stmt->get(), conn_);
}

Rows Tx::query(std::string_view sql, std::span<const Value> args) {
    auto stmt = prepare(conn_, sql, args);
    if (!stmt) return Rows(std::move(stmt).error());
    return Rows(Lease(&conn_), std::move(*stmt), nullptr);
}

Database::Database(std::string path, OpenOptions options)
    : path_(std::move(path)),
      options_(options),
      watch_(path_),
      gate_([this](WriteGate& gate) { runBatch(gate); }) {
    configureLibraryOnce();
}

Result<Lease> Database::acquire() {
    if (pinned.db == this) return Lease(pinned.conn);
    {
        std::lock_guard lock(mu_);
        if (!idle_.empty()) {
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(conn));
        }
    }
    // Should the path name another file now, or none, a new connection would
    // open or create a file that the others never see.
    if (Err refused = watch_.check()) return std::move(*refused);
    auto conn = Connection::open(path_, !opened_.load(), options_);
    if (!conn) return std::move(conn).error();
    if (!opened_.exchange(true)) watch_.learn();
    return Lease(this, std::move(*conn));
}

void Database::release(std::unique_ptr<Connection> conn) {
    // A faulted connection is closed here, off the lock; the next acquire
    // opens a fresh one, which sees the file as it is now.
    if (conn->faulted()) return;
    std::lock_guard lock(mu_);
    idle_.push_back(std::move(conn));
}

void Database::closeIdle() {
    std::vector<std::unique_ptr<Connection>> closing;
    std::lock_guard lock(mu_);
    closing.swap(idle_);
}

Result<Written> Database::exec(std::string_view sql, std::span<const Value> args) {
    {
        auto lease = acquire();
        if (!lease) return std::move(lease).error();
        auto stmt = prepare(*lease->connection(), sql, args);
        if (!stmt) return std::move(stmt).error();
        if (sqlite3_stmt_readonly(stmt->get())) return stepToEnd(stmt->get(), *lease->connection());
    }
    Written written;
    Err err = write([&](Tx& tx) {
        auto result = tx.exec(sql, args);
        if (result) written = *result;
        return result.err();
    });
    if (err) return std::move(*err);
    return written;
}

Rows Database::query(std::string_view sql, std::span<const Value> args) {
    auto lease = acquire();
    if (!lease) return Rows(std::move(lease).error());
    auto stmt = prepare(*lease->connection(), sql, args);
    if (!stmt) return Rows(std::move(stmt).error());
    if (sqlite3_stmt_readonly(stmt->get())) {
        return Rows(std::move(*lease), std::move(*stmt), nullptr);
    }
    if (Err err = refuseWriteHere()) return Rows(std::move(*err));
    auto turn = std::make_unique<WriteTurn>(gate_);
    if (Err err = refuseMovedFile()) return Rows(std::move(*err));
    return Rows(std::move(*lease), std::move(*stmt), std::move(turn));
}

Err Database::execScript(const std::string& sql) {
    if (Err err = refuseWriteHere()) return err;
    auto lease = acquire();
    if (!lease) return lease.err();
    WriteTurn turn(gate_);
    if (Err err = refuseMovedFile()) return err;
    const int rc = sqlite3_exec(lease->handle(), sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return lease->connection()->fail(rc);
    return std::nullopt;
}

Err Database::refuseWriteHere() {
    if (pinned.db == this) return plainError("db: a write cannot run inside a read transaction");
    if (gate_.heldByCaller()) return plainError("db: a write cannot run inside another write");
    return std::nullopt;
}

Err Database::write(const WriteWork& work) {
    if (Err err = refuseWriteHere()) return err;
    return gate_.submit(work);
}

namespace {

// Runs one unit inside its savepoint. Returns the error that makes the
// batch's transaction unusable (the savepoint could not be undone or the
// engine rolled the transaction back), or nothing; the unit's own outcome
// goes to its result.
Err runUnit(Connection& conn, QueuedWrite& unit) {
    if (Err err = runSimple(conn, "SAVEPOINT unit")) {
        unit.result = err;
        return sqlite3_get_autocommit(conn.handle()) ? err : std::nullopt;
    }
    Tx tx(conn);
    try {
        unit.result = (*unit.work)(tx);
    } catch (...) {
        unit.thrown = std::current_exception();
        unit.result = plainError("db: the write was abandoned by an exception");
    }
    if (sqlite3_get_autocommit(conn.handle())) {
        // The engine rolled the whole transaction back on the unit's failure.
        return unit.result ? unit.result : plainError("db: the transaction ended inside a write");
    }
    if (!unit.result) return runSimple(conn, "RELEASE unit");
    if (Err err = runSimple(conn, "ROLLBACK TO unit")) return err;
    return runSimple(conn, "RELEASE unit");
}

}  // namespace

void Database::runBatch(WriteGate& gate) {
    const auto started = std::chrono::steady_clock::now();
    auto lease = acquire();
    Err err = lease ? refuseMovedFile() : lease.err();
    if (!err) err = runSimple(*lease->connection(), "BEGIN IMMEDIATE");
    const std::vector<QueuedWrite*> batch = gate.take();
    if (err) {
        for (QueuedWrite* unit : batch) unit->result = err;
        return;
    }
    Connection& conn = *lease->connection();
    for (QueuedWrite* unit : batch) {
        if ((err = runUnit(conn, *unit))) break;
    }
    if (!err) err = runSimple(conn, "COMMIT");
    std::size_t bucket = 0;
    while (bucket < WriteStats::kSizes.size() && batch.size() > WriteStats::kSizes[bucket])
        ++bucket;
    stats_.batchSizes[bucket].fetch_add(1, std::memory_order_relaxed);
    stats_.units.fetch_add(batch.size(), std::memory_order_relaxed);
    stats_.commitNanos.fetch_add(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now() - started)
                                       .count()),
        std::memory_order_relaxed);
    if (!err) return;
    // Nothing of the batch was committed: every unit fails, those that
    // failed on their own with their own error.
    for (QueuedWrite* unit : batch) {
        if (!unit->result) unit->result = err;
    }
    if (!sqlite3_get_autocommit(conn.handle())) (void)runSimple(conn, "ROLLBACK");
}

Err Database::checkpoint() {
    // A solo turn at the gate: no batch of ours is between its writes.
    WriteTurn turn(gate_);
    auto lease = acquire();
    if (!lease) return lease.err();
    int logFrames = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(lease->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                             &logFrames, &copied);
    if (rc != SQLITE_OK) return engineError(rc, lease->handle());
    return std::nullopt;
}

void Database::dropOldPages() {
    if (!options_.autoCheckpoint) return;
    const Err err = checkpoint();
    if (!err) return;
    const std::string line =
        "Database file: the -wal file keeps copies of erased data until its next checkpoint: " +
        err->text;
    if (report_) return report_(line);
    const std::string out = line + "\n";
    if (::write(STDERR_FILENO, out.data(), out.size()) < 0) {
        // Standard error is gone; the copies go at the next checkpoint.
    }
}

ReadTransaction::ReadTransaction(Database& db) {
    if (pinned.db != nullptr) return;
    auto lease = db.acquire();
    if (!lease) return;
    lease_ = std::move(*lease);
    if (runSimple(*lease_.connection(), "BEGIN")) return;
    open_ = true;
    pinned = {&db, lease_.connection()};
}

ReadTransaction::~ReadTransaction() {
    if (!open_) return;
    pinned = {};
    // Ending a transaction that only read ends its snapshot; should that
    // fail, the rollback does the same.
    if (runSimple(*lease_.connection(), "COMMIT"))
        (void)runSimple(*lease_.connection(), "ROLLBACK");
}

}  // namespace crm::db::sqlite
