#include "internal/db/postgres/database.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include "internal/db/postgres/transaction.hpp"
#include "internal/db/postgres/write_groups.hpp"

namespace crm::db::postgres {
namespace {

// The calling thread's read scope and the connection its transaction holds,
// once its first read has taken it (sending its BEGIN with that read).
// When the transaction could not begin the reads run alone, unless the
// server failed to answer: then they fail at once as the first did, rather
// than each wait as long again.
struct ThreadScope {
    Database* db = nullptr;
    bool begun = false;
    std::optional<Lease> lease;
    std::optional<Error> failed;
};
thread_local ThreadScope scope;

}  // namespace

Lease::~Lease() {
    if (conn_ && pool_ != nullptr) pool_->giveBack(std::move(conn_));
}

Database::Database(std::string target, PoolOptions options)
    : target_(std::move(target)), options_(options), max_(options.connections) {
    if (options_.writeGroups > 0) {
        groups_ = std::make_unique<WriteGroups>(
            options_.writeGroups,
            [this](const std::vector<QueuedWrite*>& group) { runGroup(group); });
    }
}

Database::~Database() = default;

std::size_t Database::writersWaiting() { return groups_ ? groups_->waiting() : 0; }

void Database::countCommit(std::size_t units, std::chrono::steady_clock::time_point began) {
    std::size_t bucket = 0;
    while (bucket < WriteStats::kSizes.size() && units > WriteStats::kSizes[bucket]) ++bucket;
    stats_.batchSizes[bucket].fetch_add(1, std::memory_order_relaxed);
    stats_.units.fetch_add(units, std::memory_order_relaxed);
    stats_.commitNanos.fetch_add(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now() - began)
                                       .count()),
        std::memory_order_relaxed);
}

Result<Lease> Database::acquire() {
    if (scope.db != this || scope.begun) {
        if (scope.db == this && scope.lease) return Lease(&**scope.lease);
        if (scope.db == this && scope.failed) return *scope.failed;
        return lease();
    }
    // A page that reads nothing never takes a connection; one that does
    // sends its BEGIN with its first statement, which fails with it. A
    // connection given up there fails the later reads at once by itself.
    scope.begun = true;
    auto lease = this->lease();
    if (!lease) {
        if (lease.error().fault == Fault::Server) scope.failed = lease.error();
        return lease;
    }
    (*lease)->defer("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    scope.lease.emplace(std::move(*lease));
    return Lease(&**scope.lease);
}

Result<Lease> Database::lease() {
    const std::chrono::milliseconds wait(answerWait_.load(std::memory_order_relaxed));
    {
        std::unique_lock lock(mu_);
        const bool room =
            freed_.wait_for(lock, options_.wait, [&] { return !idle_.empty() || open_ < max_; });
        if (!room) {
            return Error{"all " + std::to_string(max_) + " database connections are in use", 0,
                         Fault::Server};
        }
        if (!idle_.empty()) {
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            conn->boundAnswers(wait);
            return Lease(this, std::move(conn));
        }
        ++open_;
    }
    auto conn = Connection::open(target_);
    if (!conn) {
        std::lock_guard lock(mu_);
        --open_;
        freed_.notify_one();
        return std::move(conn).error();
    }
    (*conn)->boundAnswers(wait);
    return Lease(this, std::move(*conn));
}

void Database::giveBack(std::unique_ptr<Connection> conn) {
    // A connection that comes back inside a transaction (its holder failed
    // or threw before ending it) is rolled back before anyone else may use
    // it; one that cannot be is closed.
    if (conn->usable() && !conn->idle()) conn->script("ROLLBACK");
    const bool usable = conn->usable();
    const bool idle = usable && conn->idle();
    std::vector<std::unique_ptr<Connection>> dropped;
    {
        std::lock_guard lock(mu_);
        if (idle) {
            idle_.push_back(std::move(conn));
        } else if (usable) {
            --open_;
        } else {
            // The server went away or restarted: the idle connections are
            // most likely lost too, and would each fail one request.
            --open_;
            open_ -= idle_.size();
            dropped = std::move(idle_);
            idle_.clear();
        }
    }
    freed_.notify_all();
}

Result<Rows> Database::query(std::string_view sql, std::span<const Value> args) {
    auto lease = acquire();
    if (!lease) return std::move(lease).error();
    return (*lease)->run(sql, args);
}

Err Database::write(const WriteWork& work) {
    if (scope.db == this) return plainError("write inside a read scope");
    // A write inside a group's unit commits by itself: queued, it would
    // wait for its own group.
    if (groups_ && !WriteGroups::runningHere()) return groups_->submit(work);
    auto lease = acquire();
    if (!lease) return std::move(lease).error();
    Connection& conn = **lease;
    const auto began = std::chrono::steady_clock::now();
    Transaction transaction(conn);
    if (Err err = transaction.begin()) return err;
    Tx tx(conn);
    if (Err err = work(tx)) return err;
    if (Err err = transaction.commit()) return err;
    countCommit(1, began);
    return std::nullopt;
}

Database::ReadScope::ReadScope(Database& db) {
    if (scope.db != nullptr) return;
    outer_ = true;
    scope.db = &db;
}

Database::ReadScope::~ReadScope() {
    if (!outer_) return;
    if (scope.lease && (**scope.lease).usable()) (**scope.lease).endReadOnly();
    scope.lease.reset();
    scope.failed.reset();
    scope.begun = false;
    scope.db = nullptr;
}

}  // namespace crm::db::postgres
