#include "internal/db/database.hpp"

#include <sqlite3.h>

#include <exception>
#include <utility>

namespace crm::db {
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
    Err err;
    StmtHandle stmt = prepare(conn, sql, {}, err);
    if (!stmt) return err;
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_DONE) return engineError(rc, conn.handle());
    return std::nullopt;
}

// Steps a prepared statement to its end.
ExecResult stepToEnd(sqlite3_stmt* stmt, sqlite3* conn) {
    ExecResult result;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        result.err = engineError(rc, conn);
        return result;
    }
    result.lastInsertId = sqlite3_last_insert_rowid(conn);
    result.rowsAffected = sqlite3_changes64(conn);
    return result;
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
    if (rc != SQLITE_DONE) err_ = engineError(rc, lease_.handle());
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

ExecResult Tx::exec(std::string_view sql, std::span<const Value> args) {
    ExecResult result;
    StmtHandle stmt = prepare(conn_, sql, args, result.err);
    if (!stmt) return result;
    return stepToEnd(stmt.get(), conn_.handle());
}

Rows Tx::query(std::string_view sql, std::span<const Value> args) {
    Err err;
    StmtHandle stmt = prepare(conn_, sql, args, err);
    if (!stmt) return Rows(std::move(*err));
    return Rows(Lease(&conn_), std::move(stmt), nullptr);
}

Database::Database(std::string path)
    : path_(std::move(path)), gate_([this](WriteGate& gate) { runBatch(gate); }) {
    configureLibraryOnce();
}

Lease Database::acquire(Err& err) {
    if (pinned.db == this) return Lease(pinned.conn);
    {
        std::lock_guard lock(mu_);
        if (!idle_.empty()) {
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(conn));
        }
    }
    auto conn = Connection::open(path_, err);
    if (!conn) return Lease();
    return Lease(this, std::move(conn));
}

void Database::release(std::unique_ptr<Connection> conn) {
    std::lock_guard lock(mu_);
    idle_.push_back(std::move(conn));
}

ExecResult Database::exec(std::string_view sql, std::span<const Value> args) {
    ExecResult result;
    {
        Lease lease = acquire(result.err);
        if (!lease) return result;
        StmtHandle stmt = prepare(*lease.connection(), sql, args, result.err);
        if (!stmt) return result;
        if (sqlite3_stmt_readonly(stmt.get())) return stepToEnd(stmt.get(), lease.handle());
    }
    Err err = write([&](Tx& tx) {
        result = tx.exec(sql, args);
        return result.err;
    });
    result.err = std::move(err);
    return result;
}

Rows Database::query(std::string_view sql, std::span<const Value> args) {
    Err err;
    Lease lease = acquire(err);
    if (!lease) return Rows(std::move(*err));
    StmtHandle stmt = prepare(*lease.connection(), sql, args, err);
    if (!stmt) return Rows(std::move(*err));
    if (sqlite3_stmt_readonly(stmt.get())) return Rows(std::move(lease), std::move(stmt), nullptr);
    if ((err = refuseWriteHere())) return Rows(std::move(*err));
    auto turn = std::make_unique<WriteTurn>(gate_);
    return Rows(std::move(lease), std::move(stmt), std::move(turn));
}

Err Database::execScript(const std::string& sql) {
    if (Err err = refuseWriteHere()) return err;
    Err err;
    Lease lease = acquire(err);
    if (!lease) return err;
    WriteTurn turn(gate_);
    const int rc = sqlite3_exec(lease.handle(), sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return engineError(rc, lease.handle());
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
    Err err;
    Lease lease = acquire(err);
    if (lease) err = runSimple(*lease.connection(), "BEGIN IMMEDIATE");
    const std::vector<QueuedWrite*> batch = gate.take();
    if (err) {
        for (QueuedWrite* unit : batch) unit->result = err;
        return;
    }
    Connection& conn = *lease.connection();
    for (QueuedWrite* unit : batch) {
        if ((err = runUnit(conn, *unit))) break;
    }
    if (!err) err = runSimple(conn, "COMMIT");
    if (!err) return;
    // Nothing of the batch was committed: every unit fails, those that
    // failed on their own with their own error.
    for (QueuedWrite* unit : batch) {
        if (!unit->result) unit->result = err;
    }
    if (!sqlite3_get_autocommit(conn.handle())) (void)runSimple(conn, "ROLLBACK");
}

ReadTransaction::ReadTransaction(Database& db) {
    if (pinned.db != nullptr) return;
    Err err;
    lease_ = db.acquire(err);
    if (!lease_) return;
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

}  // namespace crm::db
