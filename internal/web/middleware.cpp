#include "internal/web/middleware.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>

#include "internal/web/log_line.hpp"
#include "internal/web/random.hpp"
#include "internal/web/stack_trace.hpp"

namespace crm::web {
namespace {

std::string protoOf(unsigned version) {
    return fmt::format("HTTP/{}.{}", version / 10, version % 10);
}

void reportPanic(std::string_view what, bool colour) {
    std::string report = "\n";
    report += colour ? fmt::format(" panic: \x1b[31;1m{}\x1b[0m\n \n", what)
                     : fmt::format(" panic: {}\n \n", what);
    report += currentStack(colour);
    // One write, so the report is not interleaved with another's.
    std::string_view rest = report;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

Middleware requestLogger(bool colour) {
    return [colour](Handler next) -> Handler {
        return [colour, next = std::move(next)](ResponseWriter& w, Request& r) {
            const auto start = std::chrono::steady_clock::now();
            next(w, r);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            const std::string proto = protoOf(r.version());
            const std::string target = maskPasswords(r.target());
            RequestLogEntry entry{
                .method = r.method(),
                .host = r.header(http::field::host),
                .target = target,
                .proto = proto,
                .remoteAddr = r.remoteAddr(),
                .status = w.sentStatus(),
                .bytes = w.bytesWritten(),
                .elapsedNanos =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count(),
            };
            writeLogLine(STDOUT_FILENO, formatRequestLog(entry, colour));
        };
    };
}

Middleware recoverer(bool colour) {
    return [colour](Handler next) -> Handler {
        return [colour, next = std::move(next)](ResponseWriter& w, Request& r) {
            try {
                next(w, r);
                return;
            } catch (const StopWriting&) {
                throw;
            } catch (const std::exception& e) {
                reportPanic(e.what(), colour);
            } catch (...) {
                reportPanic("unknown exception", colour);
            }
            // Part of the page has gone out with its status: the rest must
            // not look complete.
            if (w.streaming()) throw StopWriting{};
            if (r.header(http::field::connection) != "Upgrade") w.writeHeader(500);
        };
    };
}

Middleware requestId() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        std::snprintf(host, sizeof host, "localhost");
    }
    const std::string prefix = fmt::format("{}/{}", host, randomAlphanumeric(10));
    auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    return [prefix, counter](Handler next) -> Handler {
        return [prefix, counter, next = std::move(next)](ResponseWriter& w, Request& r) {
            std::string_view given = r.header("X-Request-Id");
            if (!given.empty()) {
                r.setRequestId(std::string(given));
            } else {
                const auto n = counter->fetch_add(1, std::memory_order_relaxed) + 1;
                r.setRequestId(fmt::format("{}-{:06}", prefix, n));
            }
            next(w, r);
        };
    };
}

}  // namespace crm::web
