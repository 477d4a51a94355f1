#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/db/error.hpp"

namespace crm::db::sqlite {

class Tx;

// The statements of one unit of writes: all of them take effect or none.
using WriteWork = std::function<Err(Tx&)>;

// One writer waiting at the gate: a unit of writes to run in the next batch,
// or (without work) a writer that needs the file's write side to itself.
struct QueuedWrite {
    const WriteWork* work = nullptr;
    Err result;
    std::exception_ptr thrown;  // what the work threw, rethrown to its writer
    bool done = false;
    std::condition_variable wake;
};

// Orders this process's writers and lets queued units of writes share one
// commit.
//
// In WAL mode a commit costs one sync of the log whatever it holds, so the
// writers that queue while one commit runs go into the next one together:
// the first in line leads, takes every unit queued up to then and runs them
// through the batch runner, which commits them as one transaction; each
// writer of the batch is answered only once the runner has returned. A
// writer without work (a solo turn) waits its place in line and then holds
// the write side alone until it leaves, running its statements as they come.
class WriteGate {
public:
    // Runs one batch: calls take() once, after it holds the file's write
    // lock, and sets the result of every unit it got.
    using BatchRunner = std::function<void(WriteGate&)>;

    explicit WriteGate(BatchRunner runner) : runner_(std::move(runner)) {}
    WriteGate(const WriteGate&) = delete;
    WriteGate& operator=(const WriteGate&) = delete;

    // Queues `work` and returns its result once the batch that ran it has
    // committed or failed; rethrows what the work threw.
    Err submit(const WriteWork& work);

    // The units queued from the front of the line up to the first solo turn.
    // Only the runner calls it, once per batch.
    std::vector<QueuedWrite*> take();

    // A solo turn: blocks until this caller alone holds the write side.
    void enter();
    void leave();

    // Whether the calling thread leads a batch or holds a solo turn: it must
    // not queue another write, which would wait for itself.
    bool heldByCaller();

    // Writers in line behind the one that holds the write side.
    std::size_t waiting();

private:
    // Waits until `me` is at the front of the line and nobody holds the
    // write side, or until `me` is done; true when it is done.
    bool waitTurn(std::unique_lock<std::mutex>& lock, QueuedWrite& me);
    // Moves the units at the front of the line into the batch.
    void take(std::unique_lock<std::mutex>& lock);
    // Gives up the write side and wakes the next in line.
    void release(std::unique_lock<std::mutex>& lock);

    BatchRunner runner_;
    std::mutex mu_;
    std::deque<QueuedWrite*> line_;
    std::vector<QueuedWrite*> batch_;  // the running batch's units
    bool held_ = false;
    std::thread::id holder_;
};

// Holds a solo turn for the life of a writing statement.
class WriteTurn {
public:
    explicit WriteTurn(WriteGate& gate) : gate_(gate) { gate_.enter(); }
    ~WriteTurn() { gate_.leave(); }
    WriteTurn(const WriteTurn&) = delete;
    WriteTurn& operator=(const WriteTurn&) = delete;

private:
    WriteGate& gate_;
};

}  // namespace crm::db::sqlite
