#include "internal/db/write_gate.hpp"

#include <thread>

namespace crm::db {
namespace {

using Clock = std::chrono::steady_clock;

// Per thread: when the current statement first met a lock. SQLite calls the
// busy handler with attempt 0 at the start of each wait.
thread_local Clock::time_point busySince;

// Whether this thread holds the gate: a writer that meets readers' shared
// locks at commit waits for them to finish, not for itself to leave.
thread_local bool holdsGate = false;

// A lock held by another process never signals the gate, so waits are cut
// into short slices and the file is tried again after each.
constexpr std::chrono::milliseconds kSlice{2};

}  // namespace

void WriteGate::enter() {
    std::unique_lock lock(mu_);
    const std::uint64_t ticket = nextTicket_++;
    turn_.wait(lock, [&] { return serving_ == ticket; });
    holdsGate = true;
}

void WriteGate::leave() {
    holdsGate = false;
    {
        std::lock_guard lock(mu_);
        ++serving_;
        ++releases_;
    }
    turn_.notify_all();
    released_.notify_all();
}

int WriteGate::onBusy(void* p, int attempt) {
    auto* gate = static_cast<WriteGate*>(p);
    const auto now = Clock::now();
    if (attempt == 0) busySince = now;
    if (now - busySince >= kBusyTimeout) return 0;

    if (holdsGate) {
        // Readers finish within microseconds once our pending lock stops new ones.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return 1;
    }
    std::unique_lock lock(gate->mu_);
    const bool writerInside = gate->serving_ != gate->nextTicket_;
    if (!writerInside) {
        // Another process holds the lock: poll it briefly.
        lock.unlock();
        std::this_thread::sleep_for(kSlice);
        return 1;
    }
    const std::uint64_t seen = gate->releases_;
    const auto deadline = busySince + kBusyTimeout;
    gate->released_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)),
                               [&] { return gate->releases_ != seen; });
    return 1;
}

}  // namespace crm::db
