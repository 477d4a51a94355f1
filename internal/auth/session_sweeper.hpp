#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "internal/db/erasure_store.hpp"
#include "internal/db/session_store.hpp"

namespace crm::handlers {

// Removes expired sessions on a thread of its own, off the I/O threads: once
// when it starts and then every interval, in batches, each batch a write of
// its own through the store, so that the writes of requests go between them.
// Each round also finishes the purge of any closed account whose data is
// still there (a closing stopped part-way by a failure or a crash).
class SessionSweeper {
public:
    static constexpr std::chrono::minutes kInterval{1};
    static constexpr std::int64_t kBatch = 500;

    SessionSweeper(db::SessionStore& sessions, db::ErasureStore& erasure);
    // Stops the thread, after the batch it may be running.
    ~SessionSweeper();
    SessionSweeper(const SessionSweeper&) = delete;
    SessionSweeper& operator=(const SessionSweeper&) = delete;

private:
    void run(std::stop_token stop);
    // Removes every session expired by now, a batch at a time.
    void sweep(const std::stop_token& stop);

    db::SessionStore& sessions_;
    db::ErasureStore& erasure_;
    std::mutex mu_;
    std::condition_variable_any wake_;
    std::jthread thread_;  // last: it starts once the members above exist
};

}  // namespace crm::handlers
