#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "internal/db/people_store.hpp"

namespace crm::handlers {

// Keeps the customer search's index up to date on a thread of its own, off
// the I/O threads: at start it marks the customers an earlier release never
// indexed, then every interval it indexes those written since, in batches,
// each batch a write of its own so that requests' writes go between them.
// The search reads the customers not yet indexed as well, so the interval
// costs the index's speed for a moment, never a customer.
class SearchIndexer {
public:
    static constexpr std::chrono::seconds kInterval{2};
    static constexpr std::int64_t kBatch = 500;

    explicit SearchIndexer(db::PeopleStore& people);
    // Stops the thread, after the batch it may be running.
    ~SearchIndexer();
    SearchIndexer(const SearchIndexer&) = delete;
    SearchIndexer& operator=(const SearchIndexer&) = delete;

private:
    void run(std::stop_token stop);
    // Indexes every customer waiting now, a batch at a time.
    void catchUp(const std::stop_token& stop);

    db::PeopleStore& people_;
    std::mutex mu_;
    std::condition_variable_any wake_;
    std::jthread thread_;  // last: it starts once the members above exist
};

}  // namespace crm::handlers
