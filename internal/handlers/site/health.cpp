#include "internal/handlers/site/health.hpp"

#include <string>
#include <utility>

#include "internal/web/fault_text.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

void plain(web::ResponseWriter& w, int status, std::string_view text) {
    w.header().set(web::http::field::cache_control, "no-store");
    web::error(w, status, text);
}

}  // namespace

ReadinessProbe::ReadinessProbe(std::shared_ptr<db::Store> store)
    : store_(std::move(store)), thread_([this] { run(); }) {}

ReadinessProbe::~ReadinessProbe() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

base::Err ReadinessProbe::check(std::chrono::milliseconds deadline) {
    std::unique_lock lock(mu_);
    // A probe already under way may have read before this call came: wait
    // for one that starts after it.
    const std::uint64_t wanted = started_ + 1;
    asked_ = wanted;
    changed_.notify_all();
    if (!changed_.wait_for(lock, deadline, [&] { return finished_ >= wanted; })) {
        return base::Error{"database did not answer a read and a write round within " +
                           std::to_string(deadline.count()) + " ms"};
    }
    return outcome_;
}

void ReadinessProbe::run() {
    std::unique_lock lock(mu_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || finished_ < asked_; });
        if (stopping_) return;
        const std::uint64_t serving = started_ = asked_;
        lock.unlock();
        auto outcome = probe();
        lock.lock();
        outcome_ = std::move(outcome);
        finished_ = serving;
        changed_.notify_all();
    }
}

base::Err ReadinessProbe::probe() {
    if (db::Err err = store_->probe()) return base::Error{web::withoutPlaces(err->text)};
    return std::nullopt;
}

void registerHealthRoutes(web::Router& root, std::shared_ptr<ReadinessProbe> probe) {
    root.get(
        "/healthz", [](web::ResponseWriter& w, web::Request&) { plain(w, 200, "ok"); },
        web::RunsOn::io);
    root.get(
        "/readyz",
        [probe = std::move(probe)](web::ResponseWriter& w, web::Request&) {
            if (const base::Err err = probe->check(std::chrono::seconds(1)))
                return plain(w, 503, err->text);
            plain(w, 200, "ok");
        },
        web::RunsOn::probe);  // it may wait a second: never on an I/O thread nor behind pages
}

}  // namespace crm::handlers
