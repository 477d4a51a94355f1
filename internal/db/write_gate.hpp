#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace crm::db {

// Orders this process's writers and wakes its waiting readers.
//
// SQLite's own busy handler polls with growing sleeps, so writers on several
// pooled connections starve each other and readers that meet a commit sleep
// far longer than the commit lasts. Writers here take the gate in arrival
// order and so never meet each other's locks; a reader that finds the file
// locked waits on the gate until the current writer leaves, bounded by the
// same 5000 ms that the busy timeout gives.
class WriteGate {
public:
    static constexpr std::chrono::milliseconds kBusyTimeout{5000};

    // Blocks until this caller is the only writer of the process.
    void enter();
    void leave();

    // SQLite busy handler: `attempt` counts from 0 for one statement.
    // Returns nonzero to retry, 0 to give up with the busy error.
    static int onBusy(void* gate, int attempt);

private:
    std::mutex mu_;
    std::condition_variable turn_;
    std::condition_variable released_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
    std::uint64_t releases_ = 0;
};

// Holds the gate for the life of a writing statement.
class WriteTurn {
public:
    explicit WriteTurn(WriteGate* gate) : gate_(gate) {
        if (gate_ != nullptr) gate_->enter();
    }
    ~WriteTurn() {
        if (gate_ != nullptr) gate_->leave();
    }
    WriteTurn(const WriteTurn&) = delete;
    WriteTurn& operator=(const WriteTurn&) = delete;

private:
    WriteGate* gate_;
};

}  // namespace crm::db
