#include "internal/db/database.hpp"

#include <sqlite3.h>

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

bool Rows::next() {
    if (!stmt_) return false;
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) err_ = engineError(rc, lease_.handle());
    close();
    return false;
}

void Rows::close() {
    stmt_.reset();
    turn_.reset();
    lease_ = Lease();
}

Database::Database(std::string path) : path_(std::move(path)) { configureLibraryOnce(); }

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
    auto conn = Connection::open(path_, gate_, err);
    if (!conn) return Lease();
    return Lease(this, std::move(conn));
}

void Database::release(std::unique_ptr<Connection> conn) {
    std::lock_guard lock(mu_);
    idle_.push_back(std::move(conn));
}

ExecResult Database::exec(std::string_view sql, std::span<const Value> args) {
    ExecResult result;
    Lease lease = acquire(result.err);
    if (!lease) return result;
    StmtHandle stmt = prepare(*lease.connection(), sql, args, result.err);
    if (!stmt) return result;

    WriteTurn turn(sqlite3_stmt_readonly(stmt.get()) ? nullptr : &gate_);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        result.err = engineError(rc, lease.handle());
        return result;
    }
    result.lastInsertId = sqlite3_last_insert_rowid(lease.handle());
    result.rowsAffected = sqlite3_changes64(lease.handle());
    return result;
}

Rows Database::query(std::string_view sql, std::span<const Value> args) {
    Err err;
    Lease lease = acquire(err);
    if (!lease) return Rows(std::move(*err));
    StmtHandle stmt = prepare(*lease.connection(), sql, args, err);
    if (!stmt) return Rows(std::move(*err));
    auto turn = sqlite3_stmt_readonly(stmt.get()) ? nullptr : std::make_unique<WriteTurn>(&gate_);
    return Rows(std::move(lease), std::move(stmt), std::move(turn));
}

Err Database::execScript(const std::string& sql) {
    Err err;
    Lease lease = acquire(err);
    if (!lease) return err;
    WriteTurn turn(&gate_);
    const int rc = sqlite3_exec(lease.handle(), sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return engineError(rc, lease.handle());
    return std::nullopt;
}

namespace {

// Runs a statement without arguments or rows on `conn`, reusing its kept
// statement: BEGIN and COMMIT run on every page.
bool runSimple(Connection& conn, std::string_view sql) {
    Err err;
    StmtHandle stmt = prepare(conn, sql, {}, err);
    return stmt && sqlite3_step(stmt.get()) == SQLITE_DONE;
}

}  // namespace

ReadTransaction::ReadTransaction(Database& db) {
    if (pinned.db != nullptr) return;
    Err err;
    lease_ = db.acquire(err);
    if (!lease_) return;
    if (!runSimple(*lease_.connection(), "BEGIN")) return;
    open_ = true;
    pinned = {&db, lease_.connection()};
}

ReadTransaction::~ReadTransaction() {
    if (!open_) return;
    pinned = {};
    // Ending a transaction that only read gives up the shared lock; should
    // that fail, the rollback does the same.
    if (!runSimple(*lease_.connection(), "COMMIT")) runSimple(*lease_.connection(), "ROLLBACK");
}

}  // namespace crm::db
