#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/app/app.hpp"
#include "internal/app/options.hpp"
#include "internal/app/search_indexer.hpp"
#include "internal/auth/session_sweeper.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/commands/backup.hpp"
#include "internal/commands/copy_data.hpp"
#include "internal/commands/service_defaults.hpp"
#include "internal/db/postgres/postgres_store.hpp"
#include "internal/db/sqlite/sqlite_store.hpp"
#include "internal/db/target.hpp"
#include "internal/handlers/site/service_metrics.hpp"
#include "internal/handlers/site/stack.hpp"
#include "internal/handlers/site/wide_page_share.hpp"
#include "internal/templates/layout.hpp"
#include "internal/web/forwarded.hpp"
#include "internal/web/log_line.hpp"
#include "internal/web/metrics_listener.hpp"
#include "internal/web/middleware.hpp"
#include "internal/web/request_metrics.hpp"
#include "internal/web/router.hpp"
#include "internal/web/server.hpp"

namespace {

using namespace crm;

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

// What `--db` opened: the store, and the SQLite file under it when it is one
// (the clean stop checkpoints that file; a PostgreSQL server keeps its own
// log).
struct OpenedStore {
    std::shared_ptr<db::Store> store;
    db::sqlite::Database* file = nullptr;
};

// The store `--db` names: a PostgreSQL database for a postgresql:// URI,
// else a SQLite file.
db::Result<OpenedStore> openStore(const std::string& target, const db::sqlite::OpenOptions& storage,
                                  const db::PoolOptions& pool) {
    if (db::isPostgresTarget(target)) {
        auto store = db::postgres::open(target, pool);
        if (!store) return std::move(store).error();
        return OpenedStore{.store = std::shared_ptr<db::Store>(std::move(*store))};
    }
    auto store = db::sqlite::open(target, storage);
    if (!store) return std::move(store).error();
    db::sqlite::Database& file = (*store)->database();
    file.reportTo(web::logError);
    return OpenedStore{.store = std::shared_ptr<db::Store>(std::move(*store)), .file = &file};
}

// After a clean stop: every answered write is in the file or its -wal.
// Copies the -wal into the file and empties it, so that the file alone is
// the data (unless Litestream, which keeps its own position in the -wal,
// takes care of checkpoints).
int finishStop(db::sqlite::Database& database, const db::sqlite::OpenOptions& storage) {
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

// Nothing on the way to serving or out of it is meant to throw; what does
// is named in the log, and the process ends with 1 rather than an abort.
int main(int argc, char** argv) try {
    if (argc > 1 && std::string_view(argv[1]) == "copy-data") return commands::copyData(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "backup") {
        return commands::backup(
            argc, argv, commands::serviceDatabase(commands::kServiceDefaults, app::Options{}.db),
            app::usage());
    }
    const app::Options options = app::parseOptions(argc, argv);
    const db::sqlite::OpenOptions storage{.autoCheckpoint = options.autoCheckpoint};
    std::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();
    tuneAllocator();

    auto store = openStore(options.db, storage, options.pool);
    if (!store) {
        const std::string what = db::isPostgresTarget(options.db) ? "database " : "database file ";
        web::logError("Failed to initialize database: " + store.error().text + " (" + what +
                      db::shownTarget(options.db) + "; choose another with --db PATH)");
        return 1;
    }
    // Hashing may keep every core busy, at a priority below other requests.
    const auto cores = web::Server::usableCores();
    db::sqlite::Database* const file = store->file;
    handlers::App app = handlers::makeApp(std::move(store->store), cores);
    app.signupMode = options.signup;
    if (options.clock) {
        app.now = [at = *options.clock] { return at; };
        // A fixed instant holds still for failed logins as well, so that a
        // test spends the budgets without a refill racing its requests.
        const auto stopped = handlers::LoginThrottle::Clock::now();
        for (const auto& throttle :
             {app.logins, app.successfulLogins, app.closings, app.bookings}) {
            throttle->stopAt(stopped);
        }
    }
    handlers::loadTimeZones();

    // Init ends the process when a template is broken: the sweeper's thread
    // starts only once nothing before serving can exit.
    templates::Init(options.templates);
    const handlers::SessionSweeper sweeper(app.store->sessions(), app.store->erasure());
    const handlers::SearchIndexer indexer(app.store->people());
    const bool colour = stdoutIsCharDevice();
    web::Router root;
    web::RequestMetrics requestMetrics;
    std::vector<web::Middleware> outer;
    if (!options.proxies.empty()) outer.push_back(web::forwardedFrom(options.proxies));
    outer.push_back(web::measure(requestMetrics));
    handlers::buildApplication(root, app, web::recoverer(colour), colour, std::move(outer));

    // One I/O thread per core. State-changing requests get threads enough
    // for disk waits, plus one for each request that may wait for a hash,
    // so that those never take a thread from other writes. Wide pages get a
    // thread per core beyond what one account may hold of them.
    // On PostgreSQL each statement waits a round trip: the pages placed on
    // the loop run on request threads of their own, which wait out those
    // trips instead of an I/O thread; unless told, four a core (on four
    // cores, 16 threads served GET /clients at 64 connections 15% faster
    // than 64 threads, and /customers 17%).
    const bool network = db::isPostgresTarget(options.db);
    const std::size_t requests = options.requestThreads > 0 ? options.requestThreads : 4 * cores;
    web::Server server(root,
                       {.io = cores,
                        .writes = 4 * cores + app.hashes->capacity(),
                        .pages = cores + handlers::kWidePagesPerAccount,
                        .storeOnLoop = !network,
                        .requests = requests},
                       options.limits);
    const auto listenErr = server.listen(options.addr);
    writeStdout("CRM server running on http://localhost:" + std::to_string(server.port()) + "\n");
    if (listenErr) {
        web::logError(listenErr->text);
        return 1;
    }
    std::unique_ptr<web::MetricsListener> metrics;
    if (!options.metricsAddr.empty()) {
        metrics = std::make_unique<web::MetricsListener>([&] {
            return handlers::serviceMetrics(requestMetrics, server.openConnections(), *app.store,
                                            *app.hashes);
        });
        if (auto err = metrics->listen(options.metricsAddr)) {
            web::logError("metrics " + err->text);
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
    if (file == nullptr) {
        web::logError("stopped");
        return 0;
    }
    return finishStop(*file, storage);
} catch (const std::exception& e) {
    web::logError(e.what());
    return 1;
} catch (...) {
    web::logError("unknown exception");
    return 1;
}
