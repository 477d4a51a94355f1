#include "internal/app/search_indexer.hpp"

#include "internal/web/log_line.hpp"

namespace crm::handlers {

SearchIndexer::SearchIndexer(db::PeopleStore& people)
    : people_(people), thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

SearchIndexer::~SearchIndexer() {
    thread_.request_stop();
    thread_.join();
}

void SearchIndexer::run(std::stop_token stop) {
    if (const auto err = people_.markUnindexed()) {
        web::logError("marking customers for the search index: " + err->text);
    }
    while (!stop.stop_requested()) {
        catchUp(stop);
        std::unique_lock lock(mu_);
        wake_.wait_for(lock, stop, kInterval, [] { return false; });
    }
}

void SearchIndexer::catchUp(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        const auto taken = people_.catchUp(kBatch);
        if (!taken) {
            // The next interval tries again; meanwhile the search reads the
            // customers waiting.
            web::logError("indexing customers for the search: " + taken.error().text);
            return;
        }
        if (*taken < kBatch) return;
    }
}

}  // namespace crm::handlers
