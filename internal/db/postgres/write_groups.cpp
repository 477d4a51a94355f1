#include "internal/db/postgres/write_groups.hpp"

#include <chrono>
#include <utility>

#include "internal/db/postgres/transaction.hpp"

namespace crm::db::postgres {
namespace {

thread_local bool running = false;

}  // namespace

bool WriteGroups::runningHere() { return running; }

Err WriteGroups::submit(const WriteWork& work) {
    QueuedWrite me;
    me.work = &work;
    std::unique_lock lock(mu_);
    line_.push_back(&me);
    me.wake.wait(lock, [&] { return me.done || (running_ < lanes_ && line_.front() == &me); });
    if (!me.done) {
        ++running_;
        std::vector<QueuedWrite*> group;
        while (!line_.empty() && group.size() < kMostPerGroup) {
            group.push_back(line_.front());
            line_.pop_front();
        }
        // Whoever is next may lead another lane meanwhile.
        if (!line_.empty() && running_ < lanes_) line_.front()->wake.notify_one();
        lock.unlock();
        std::exception_ptr failed;
        running = true;
        try {
            runner_(group);
        } catch (...) {
            failed = std::current_exception();
        }
        running = false;
        lock.lock();
        // Woken under the lock: a writer leaves, and its entry goes, only
        // once the lock is free.
        for (QueuedWrite* unit : group) {
            if (failed && !unit->result) unit->result = plainError("db: the write group failed");
            unit->done = true;
            if (unit != &me) unit->wake.notify_one();
        }
        --running_;
        if (!line_.empty()) line_.front()->wake.notify_one();
        lock.unlock();
        if (failed) std::rethrow_exception(failed);
    }
    if (me.thrown) std::rethrow_exception(me.thrown);
    return std::move(me.result);
}

std::size_t WriteGroups::waiting() {
    std::lock_guard lock(mu_);
    return line_.size();
}

namespace {

// Runs one unit inside its savepoint; the error that leaves the group's
// transaction unusable, if any (the unit's own outcome goes to its result).
Err runUnit(Connection& conn, QueuedWrite& unit) {
    // Both go out with the unit's first statement, and the RELEASE with the
    // next unit's.
    conn.defer("SAVEPOINT unit");
    Tx tx(conn);
    try {
        unit.result = (*unit.work)(tx);
    } catch (...) {
        unit.thrown = std::current_exception();
        unit.result = plainError("db: the write was abandoned by an exception");
    }
    if (!unit.result) {
        conn.defer("RELEASE unit");
        return std::nullopt;
    }
    // Its writes are undone; the others' stay.
    return conn.script("ROLLBACK TO unit; RELEASE unit");
}

}  // namespace

void Database::runGroup(const std::vector<QueuedWrite*>& group) {
    const auto began = std::chrono::steady_clock::now();
    auto lease = acquire();
    if (!lease) {
        for (QueuedWrite* unit : group) unit->result = lease.error();
        return;
    }
    Connection& conn = **lease;
    Transaction transaction(conn);
    Err err = transaction.begin();
    for (QueuedWrite* unit : group) {
        if (err) break;
        err = runUnit(conn, *unit);
    }
    if (!err) err = transaction.commit();
    if (!err) {
        countCommit(group.size(), began);
        return;
    }
    // Nothing of the group was committed: every unit fails, those that
    // failed on their own with their own error.
    for (QueuedWrite* unit : group) {
        if (!unit->result) unit->result = err;
    }
}

}  // namespace crm::db::postgres
