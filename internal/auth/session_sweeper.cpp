#include "internal/auth/session_sweeper.hpp"

#include "internal/calendar/clock.hpp"
#include "internal/web/log_line.hpp"

namespace crm::handlers {

SessionSweeper::SessionSweeper(db::SessionStore& sessions, db::ErasureStore& erasure)
    : sessions_(sessions),
      erasure_(erasure),
      thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

SessionSweeper::~SessionSweeper() {
    thread_.request_stop();
    thread_.join();
}

void SessionSweeper::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        sweep(stop);
        std::unique_lock lock(mu_);
        wake_.wait_for(lock, stop, kInterval, [] { return false; });
    }
}

void SessionSweeper::sweep(const std::stop_token& stop) {
    if (const auto purged = erasure_.purgeClosedAccounts(); !purged) {
        web::logError("purging closed accounts: " + purged.error().text);
    } else if (*purged > 0) {
        web::logError("purged what " + std::to_string(*purged) + " closed account" +
                      (*purged == 1 ? "" : "s") + " had left");
    }
    const std::int64_t now = unixNow();
    while (!stop.stop_requested()) {
        const auto removed = sessions_.removeExpired(now, kBatch);
        if (!removed) {
            // The next interval tries again; a session past its end is
            // refused at login checks whether or not its row is gone.
            web::logError("removing expired sessions: " + removed.error().text);
            return;
        }
        if (*removed < kBatch) return;
    }
}

}  // namespace crm::handlers
