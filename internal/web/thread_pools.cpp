/*
 * Starts the threads that run the event loops and keeps them running when a handler throws. Each
 * thread sets its priority and then stays in runLoop, which reports what it catches through
 * reportFailure.
 */
#include "internal/web/thread_pools.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <string>

#include "internal/web/log_line.hpp"

namespace crm::web {
namespace {

// The scheduling priority (nice value) of background threads.
constexpr int kBackgroundNice = 5;

}  // namespace

std::size_t usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the cores allowed, not those present: a process bound to 2 of 8 gets 2.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    }
    // hardware_concurrency() may return 0 when the number is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

void reportFailure(std::string_view what, std::string_view detail) noexcept {
    try {
        logError(std::string(what) + std::string(detail));
    } catch (...) {
        // Out of memory even for the line: the failure stays unreported.
    }
}

void runLoop(boost::asio::io_context& loop) {
    for (;;) {
        try {
            // The handler that threw has already left the queue, and run() may be called again
            // after an exception without restart().
            loop.run();
            return;
        } catch (const std::exception& e) {
            reportFailure("event loop: ", e.what());
        } catch (...) {
            reportFailure("event loop: ", "unknown exception");
        }
    }
}

void startPool(std::vector<std::thread>& threads, boost::asio::io_context& loop, std::size_t count,
               Priority priority) {
    for (std::size_t i = 0; i < count; ++i) {
        threads.emplace_back([&loop, priority] {
            // Linux keeps the nice value per thread, so this must run on the new thread, whose id
            // gettid() returns; the I/O threads keep theirs.
            if (priority == Priority::background) {
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
            }
            runLoop(loop);
        });
    }
}

}  // namespace crm::web
