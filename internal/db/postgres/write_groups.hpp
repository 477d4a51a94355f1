#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/postgres/database.hpp"

namespace crm::db::postgres {

// One writer waiting for its unit to be committed with others.
struct QueuedWrite {
    const WriteWork* work = nullptr;
    Err result;
    std::exception_ptr thrown;  // what the work threw, rethrown to its writer
    bool done = false;
    std::condition_variable wake;
};

// Lets concurrent units of writes share commits: at most `lanes`
// transactions run at once, and a writer that finds a lane free takes it
// with every unit queued ahead of it and behind it up to then (at most
// kMostPerGroup), which the runner commits as one transaction. Each writer
// is answered once the runner has returned. With lanes free, a lone writer
// commits alone at once; the groups grow only as writers queue.
class WriteGroups {
public:
    // Runs one group: sets the result of each of its units.
    using Runner = std::function<void(const std::vector<QueuedWrite*>&)>;

    // A group holds this many units at most, so that its last writer is not
    // kept waiting for a long transaction.
    static constexpr std::size_t kMostPerGroup = 64;

    WriteGroups(std::size_t lanes, Runner runner) : lanes_(lanes), runner_(std::move(runner)) {}
    WriteGroups(const WriteGroups&) = delete;
    WriteGroups& operator=(const WriteGroups&) = delete;

    // Queues `work` and returns its result once its group has committed or
    // failed; rethrows what the work threw.
    Err submit(const WriteWork& work);

    // Writers in line for a lane.
    std::size_t waiting();

    // Whether the calling thread is running a group.
    static bool runningHere();

private:
    const std::size_t lanes_;
    const Runner runner_;
    std::mutex mu_;
    std::deque<QueuedWrite*> line_;
    std::size_t running_ = 0;
};

}  // namespace crm::db::postgres
