#include "internal/db/sqlite/write_gate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace crm::db::sqlite {
namespace {

using namespace std::chrono_literals;

// A runner that records each batch's works and holds the first batch's
// commit, once it has begun, until the test lets it go.
class RecordingRunner {
public:
    void run(WriteGate& gate) {
        const auto batch = gate.take();
        std::vector<const WriteWork*> works;
        for (QueuedWrite* unit : batch) {
            works.push_back(unit->work);
            unit->result = plainError("committed in batch " + std::to_string(batches_.size()));
        }
        batches_.push_back(works);
        if (batches_.size() == 1) {
            begun_.set_value();
            held_.wait();
        }
    }

    std::promise<void> begun_;
    std::promise<void> release_;
    std::shared_future<void> held_ = release_.get_future().share();
    std::vector<std::vector<const WriteWork*>> batches_;
};

bool returned(const std::future<Err>& f) { return f.wait_for(0s) == std::future_status::ready; }

// Waits until `n` writers stand in line: each caller below queues only once
// the one before it is seen in line, so their order is the order of the
// calls whatever the scheduler does.
void awaitLine(WriteGate& gate, std::size_t n) {
    while (gate.waiting() < n) std::this_thread::yield();
}

TEST(WriteGate, QueuedWritesShareTheNextCommitAndHearOnlyAfterIt) {
    RecordingRunner runner;
    WriteGate gate([&](WriteGate& g) { runner.run(g); });
    const WriteWork a, b, c, d;
    auto submit = [&](const WriteWork& w) {
        return std::async(std::launch::async, [&] { return gate.submit(w); });
    };

    auto begun = runner.begun_.get_future();
    auto first = submit(a);
    begun.wait();
    std::vector<std::future<Err>> queued;
    for (const WriteWork* w : {&b, &c, &d}) {
        queued.push_back(submit(*w));
        awaitLine(gate, queued.size());
    }
    EXPECT_FALSE(returned(first));
    for (const auto& f : queued) EXPECT_FALSE(returned(f));

    runner.release_.set_value();
    EXPECT_EQ(first.get()->text, "committed in batch 0");
    for (auto& f : queued) EXPECT_EQ(f.get()->text, "committed in batch 1");
    const std::vector<std::vector<const WriteWork*>> want{{&a}, {&b, &c, &d}};
    EXPECT_EQ(runner.batches_, want);
}

TEST(WriteGate, SoloTurnWaitsItsPlaceAndHoldsBatchesBack) {
    RecordingRunner runner;
    WriteGate gate([&](WriteGate& g) { runner.run(g); });
    const WriteWork a, b;

    auto begun = runner.begun_.get_future();
    auto first = std::async(std::launch::async, [&] { return gate.submit(a); });
    begun.wait();
    auto solo = std::async(std::launch::async, [&] {
        gate.enter();
        const bool alone = gate.heldByCaller();
        gate.leave();
        return alone;
    });
    awaitLine(gate, 1);
    auto after = std::async(std::launch::async, [&] { return gate.submit(b); });
    awaitLine(gate, 2);
    EXPECT_EQ(solo.wait_for(0s), std::future_status::timeout);

    runner.release_.set_value();
    EXPECT_TRUE(solo.get());
    EXPECT_FALSE(gate.heldByCaller());
    (void)first.get();
    (void)after.get();
    // The unit behind the solo turn was not taken into the batch before it.
    const std::vector<std::vector<const WriteWork*>> want{{&a}, {&b}};
    EXPECT_EQ(runner.batches_, want);
}

TEST(WriteGate, RunnerFailureFailsItsBatchAndFreesTheGate) {
    int calls = 0;
    WriteGate gate([&](WriteGate&) {
        if (++calls == 1) throw std::runtime_error("runner broke");
    });
    const WriteWork a;
    EXPECT_THROW((void)gate.submit(a), std::runtime_error);
    const Err second = gate.submit(a);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text, "db: the write batch failed");
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace crm::db::sqlite
