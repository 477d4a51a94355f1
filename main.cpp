#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "internal/db/backup.hpp"
#include "internal/db/db.hpp"
#include "internal/handlers/hash_pool.hpp"
#include "internal/handlers/health.hpp"
#include "internal/handlers/login_throttle.hpp"
#include "internal/handlers/read_scope.hpp"
#include "internal/handlers/routes.hpp"
#include "internal/handlers/service_metrics.hpp"
#include "internal/handlers/setup.hpp"
#include "internal/handlers/wide_page_share.hpp"
#include "internal/templates/layout.hpp"
#include "internal/web/form_limits.hpp"
#include "internal/web/forwarded.hpp"
#include "internal/web/log_line.hpp"
#include "internal/web/metrics_listener.hpp"
#include "internal/web/middleware.hpp"
#include "internal/web/request_metrics.hpp"
#include "internal/web/router.hpp"
#include "internal/web/same_origin.hpp"
#include "internal/web/server.hpp"
#include "internal/web/server_limits.hpp"

namespace {

using namespace crm;

struct Options {
    std::string addr = ":8080";
    std::string db = "/workspace/data/dorvex.db";
    std::string templates = templates::kDefaultDirectory;
    web::TrustedProxies proxies;
    db::OpenOptions storage;
    std::string metricsAddr;
    web::ServerLimits limits;
};

const std::string kUsage =
    "Usage: crm [--addr ADDR] [--db PATH] [--templates DIR] [limits]\n"
    "       crm backup [--db PATH] DEST\n"
    "  --addr ADDR      address to listen on, host:port (default \":8080\")\n"
    "  --db PATH        database file (default \"/workspace/data/dorvex.db\")\n"
    "  --templates DIR  folder of the page templates (default \"internal/templates\")\n"
    "  --trust-proxy CIDR[,CIDR]  peers whose X-Forwarded-For, -Host and -Proto\n"
    "                   headers are believed (default: none)\n"
    "  --litestream     Litestream replicates the file: leave checkpoints to it\n"
    "  --metrics-addr HOST:PORT  serve Prometheus metrics at /metrics there (default: off)\n"
    "  --help           show this help\n"
    "limits:\n" +
    std::string(web::kServerLimitsUsage);

// Parses the command line; exits on --help or a malformed one.
Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view name) -> std::string {
            if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
                return std::string(arg.substr(name.size() + 1));
            }
            if (i + 1 >= argc) {
                std::fprintf(stderr, "flag needs an argument: %s\n%s", argv[i], kUsage.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage.c_str(), stdout);
            std::exit(0);
        } else if (arg.starts_with("--addr")) {
            options.addr = value("--addr");
        } else if (arg.starts_with("--db")) {
            options.db = value("--db");
            // An empty path names no file: refuse it rather than keep the
            // data in some file the operator did not name.
            if (options.db.empty()) {
                std::fprintf(stderr, "invalid value \"\" for flag --db: the path is empty\n%s",
                             kUsage.c_str());
                std::exit(2);
            }
        } else if (arg.starts_with("--templates")) {
            options.templates = value("--templates");
        } else if (arg.starts_with("--metrics-addr")) {
            options.metricsAddr = value("--metrics-addr");
            if (!web::validListenAddress(options.metricsAddr)) {
                std::fprintf(stderr,
                             "invalid value \"%s\" for flag --metrics-addr: want host:port\n%s",
                             options.metricsAddr.c_str(), kUsage.c_str());
                std::exit(2);
            }
        } else if (arg == "--litestream") {
            options.storage.autoCheckpoint = false;
        } else if (arg.starts_with("--trust-proxy")) {
            std::string reason;
            auto parsed = web::TrustedProxies::parse(value("--trust-proxy"), reason);
            if (!parsed) {
                std::fprintf(stderr, "invalid value for flag --trust-proxy: %s\n%s", reason.c_str(),
                             kUsage.c_str());
                std::exit(2);
            }
            options.proxies = std::move(*parsed);
        } else if (const auto limit = web::serverLimitFlag(arg)) {
            if (auto err = web::setServerLimit(options.limits, *limit, value(*limit))) {
                std::fprintf(stderr, "%s\n%s", err->c_str(), kUsage.c_str());
                std::exit(2);
            }
        } else {
            std::fprintf(stderr, "unknown flag: %s\n%s", argv[i], kUsage.c_str());
            std::exit(2);
        }
    }
    return options;
}

// `crm backup [--db PATH] DEST`: copies the live database into DEST and
// says how large the copy is and how long it took.
int runBackup(int argc, char** argv) {
    std::string source = Options{}.db;
    std::string dest;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--db" && i + 1 < argc) {
            source = argv[++i];
        } else if (arg.starts_with("--db=")) {
            source = arg.substr(5);
        } else if (!arg.starts_with("-") && dest.empty()) {
            dest = arg;
        } else {
            std::fprintf(stderr, "unexpected argument to backup: %s\n%s", argv[i], kUsage.c_str());
            return 2;
        }
    }
    if (dest.empty() || source.empty()) {
        std::fprintf(stderr, "backup needs a destination file\n%s", kUsage.c_str());
        return 2;
    }
    const auto copy = db::backup(source, dest);
    if (!copy) {
        std::fprintf(stderr, "backup of %s failed: %s\n", source.c_str(),
                     copy.error().text.c_str());
        return 1;
    }
    std::printf("backup of %s written to %s: %llu bytes in %lld ms, integrity_check ok\n",
                source.c_str(), dest.c_str(), static_cast<unsigned long long>(copy->bytes),
                static_cast<long long>(copy->took.count()));
    return 0;
}

// Colours in the request log only when standard output is a character device.
bool stdoutIsCharDevice() {
    struct stat st {};
    return ::fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

// Page buffers are allocated and freed at a high rate on several threads;
// giving that memory back to the system each time costs every thread a TLB
// flush. Keep it in the process instead, up to a few MiB free at the top of
// each thread's heap: beyond that a burst of large requests would stay the
// footprint for good. (The server gives back free memory inside the heaps.)
void tuneAllocator() {
    ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

// Idle keep-alive connections each hold a descriptor.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void writeStdout(const std::string& line) {
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) {
        // Standard output is gone; serving goes on regardless.
    }
}

// After a clean stop: every answered write is in the file or its -wal.
// Copies the -wal into the file and empties it, so that the file alone is
// the data (unless Litestream, which keeps its own position in the -wal,
// takes care of checkpoints).
int finishStop(db::Database& database, const db::OpenOptions& storage) {
    if (!storage.autoCheckpoint) {
        web::logError("stopped; checkpoints are left to Litestream");
        return 0;
    }
    if (auto err = database.checkpoint()) {
        web::logError("stopped; checkpoint of the -wal file failed: " + err->text);
        return 1;
    }
    web::logError("stopped; -wal file checkpointed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "backup") return runBackup(argc, argv);
    const Options options = parseOptions(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();
    tuneAllocator();

    auto database = db::Init(options.db, options.storage);
    if (!database) {
        web::logError("Failed to initialize database: " + database.error().text +
                      " (database file " + options.db + "; choose another with --db PATH)");
        return 1;
    }
    handlers::SetupHandlers(std::move(*database));

    const bool colour = stdoutIsCharDevice();
    web::Router root;
    if (!options.proxies.empty()) root.use(web::forwardedFrom(options.proxies));
    root.use(web::requestLogger(colour));
    web::RequestMetrics requestMetrics;
    root.use(web::measure(requestMetrics));
    root.use(web::recoverer(colour));
    root.use(web::requestId());
    root.use(web::sameOrigin());
    root.use(web::limitFormFields());
    root.use(handlers::readScope());
    root.use(handlers::shareWidePages(handlers::kWidePagesPerAccount));

    // Hashing may keep every core busy, at a priority below other requests;
    // a burst beyond what the queue holds is refused rather than queued.
    const auto cores = web::Server::usableCores();
    const handlers::Passwords passwords{
        std::make_shared<handlers::HashPool>(cores, 8 * cores),
        std::make_shared<handlers::LoginThrottle>(handlers::kAccountBudget,
                                                  handlers::kAddressBudget),
    };

    templates::Init(options.templates);
    handlers::registerHealthRoutes(root, std::make_shared<handlers::ReadinessProbe>(handlers::DB));
    handlers::registerRoutes(root, passwords);

    // One I/O thread per core. State-changing requests get threads enough
    // for disk waits, plus one for each request that may wait for a hash,
    // so that those never take a thread from other writes. Wide pages get a
    // thread per core beyond what one account may hold of them.
    web::Server server(root,
                       {.io = cores,
                        .writes = 4 * cores + passwords.hashes->capacity(),
                        .pages = cores + handlers::kWidePagesPerAccount},
                       options.limits);
    const auto listenErr = server.listen(options.addr);
    writeStdout("CRM server running on http://localhost:" + std::to_string(server.port()) + "\n");
    if (listenErr) {
        web::logError(*listenErr);
        return 1;
    }
    std::unique_ptr<web::MetricsListener> metrics;
    if (!options.metricsAddr.empty()) {
        metrics = std::make_unique<web::MetricsListener>([&] {
            return handlers::serviceMetrics(requestMetrics, server.openConnections(), *handlers::DB,
                                            *passwords.hashes);
        });
        if (auto err = metrics->listen(options.metricsAddr)) {
            web::logError("metrics " + *err);
            return 1;
        }
        metrics->start();
        writeStdout("CRM metrics on http://localhost:" + std::to_string(metrics->port()) +
                    "/metrics\n");
    }
    const std::string failure = server.serve();
    if (!server.stoppedBySignal()) {
        web::logError(failure);
        return 1;
    }
    return finishStop(*handlers::DB, options.storage);
}
