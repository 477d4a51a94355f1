/*
 * Lets one thread at a time write, and lets waiting writes share a turn. Callers queue in arrival
 * order; the submit() that reaches the front runs runner_ for itself and the units the runner
 * takes, while their callers sleep until the results are ready. enter() and leave() give a caller
 * the turn alone. A thread holding the gate must not queue again, since it would wait for itself.
 */
#include "internal/db/sqlite/write_gate.hpp"

namespace crm::db::sqlite {

bool WriteGate::waitTurn(std::unique_lock<std::mutex>& lock, QueuedWrite& me) {
    me.wake.wait(lock,
                 [&] { return me.done || (!held_ && !line_.empty() && line_.front() == &me); });
    if (me.done) return true;
    held_ = true;
    holder_ = std::this_thread::get_id();
    return false;
}

void WriteGate::release(std::unique_lock<std::mutex>& lock) {
    held_ = false;
    holder_ = {};
    // Woken under the lock: once it is free, the next one may take its turn,
    // finish and be gone.
    if (!line_.empty()) line_.front()->wake.notify_one();
    lock.unlock();
}

Err WriteGate::submit(const WriteWork& work) {
    QueuedWrite me;
    me.work = &work;
    std::unique_lock lock(mu_);
    line_.push_back(&me);
    if (!waitTurn(lock, me)) {
        batch_.clear();
        // Unlocked so that others can queue meanwhile and the runner can call take(), which locks
        // mu_ itself.
        lock.unlock();
        std::exception_ptr failed;
        try {
            runner_(*this);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        // A runner that failed before taking its batch ran none of it.
        const bool ran = !batch_.empty();
        // Takes the units now, so that they leave the line and get the error below.
        if (!ran) take(lock);
        // Nobody hears of the batch before the runner has committed it.
        for (QueuedWrite* unit : batch_) {
            if ((failed || !ran) && !unit->result) {
                unit->result = plainError("db: the write batch failed");
            }
            unit->done = true;
            if (unit != &me) unit->wake.notify_one();
        }
        batch_.clear();
        release(lock);
        if (failed) std::rethrow_exception(failed);
    }
    if (me.thrown) std::rethrow_exception(me.thrown);
    return std::move(me.result);
}

std::vector<QueuedWrite*> WriteGate::take() {
    std::unique_lock lock(mu_);
    take(lock);
    return batch_;
}

void WriteGate::take(std::unique_lock<std::mutex>&) {
    // Stops at an entry made by enter(), which carries no work: from A, B, enter, C it takes A and
    // B.
    while (!line_.empty() && line_.front()->work != nullptr) {
        batch_.push_back(line_.front());
        line_.pop_front();
    }
}

void WriteGate::enter() {
    QueuedWrite me;
    std::unique_lock lock(mu_);
    line_.push_back(&me);
    waitTurn(lock, me);
    // The entry lives on this stack, so it must leave the line before the return; held_ keeps the
    // turn until leave().
    line_.pop_front();
}

void WriteGate::leave() {
    std::unique_lock lock(mu_);
    release(lock);
}

bool WriteGate::heldByCaller() {
    std::lock_guard lock(mu_);
    return held_ && holder_ == std::this_thread::get_id();
}

std::size_t WriteGate::waiting() {
    std::lock_guard lock(mu_);
    return line_.size();
}

}  // namespace crm::db::sqlite
