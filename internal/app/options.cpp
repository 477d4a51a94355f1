#include "internal/app/options.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "internal/app/pool_flags.hpp"
#include "internal/db/target.hpp"
#include "internal/web/metrics_listener.hpp"

namespace crm::app {
namespace {

const std::string kUsage =
    "Usage: crm [--addr ADDR] [--db PATH|URI] [--templates DIR] [limits]\n"
    "       crm backup [--db PATH] DEST   (default: CRM_DB of /etc/default/crm, the\n"
    "                   service's file, else the --db default)\n"
    "       crm copy-data --from FILE --to URI\n"
    "  --addr ADDR      address to listen on, host:port (default \":8080\")\n"
    "  --db PATH        database file (default \"" CRM_DEFAULT_DB
    "\"), or a\n"
    "                   postgresql:// URI naming a PostgreSQL database\n"
    "  --templates DIR  folder of the page templates (default \"internal/templates\")\n"
    "  --trust-proxy CIDR[,CIDR]  peers whose X-Forwarded-For, -Host and -Proto\n"
    "                   headers are believed (default: none)\n"
    "  --litestream     Litestream replicates the file: leave checkpoints to it\n"
    "                   (a SQLite file only)\n"
    "  --metrics-addr HOST:PORT  serve Prometheus metrics at /metrics there (default: off)\n"
    "  --signup MODE    who may make an account: open (anyone, the default),\n"
    "                   first-only (until the first account exists) or closed\n"
    "  --clock UNIX_SECONDS  take this instant as now for what day it is, and stop the\n"
    "                   refill of login budgets (tests, demos)\n"
    "  --help           show this help\n"
    "limits:\n" +
    std::string(web::kServerLimitsUsage) + "PostgreSQL:\n" + std::string(kPoolUsage);

// A count of seconds written in decimal digits.
std::optional<std::int64_t> parseSeconds(std::string_view text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The mode of --signup: "open", "first-only" or "closed".
std::optional<handlers::SignupMode> parseSignupMode(std::string_view text) {
    if (text == "open") return handlers::SignupMode::Open;
    if (text == "first-only") return handlers::SignupMode::FirstOnly;
    if (text == "closed") return handlers::SignupMode::Closed;
    return std::nullopt;
}

}  // namespace

const std::string& usage() { return kUsage; }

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
        } else if (arg.starts_with("--signup")) {
            const std::string text = value("--signup");
            const auto mode = parseSignupMode(text);
            if (!mode) {
                std::fprintf(stderr,
                             "invalid value \"%s\" for flag --signup: want open, first-only or "
                             "closed\n%s",
                             text.c_str(), kUsage.c_str());
                std::exit(2);
            }
            options.signup = *mode;
        } else if (arg == "--litestream") {
            options.autoCheckpoint = false;
        } else if (arg.starts_with("--trust-proxy")) {
            auto parsed = web::TrustedProxies::parse(value("--trust-proxy"));
            if (!parsed) {
                std::fprintf(stderr, "invalid value for flag --trust-proxy: %s\n%s",
                             parsed.error().text.c_str(), kUsage.c_str());
                std::exit(2);
            }
            options.proxies = std::move(*parsed);
        } else if (arg.starts_with("--clock")) {
            const std::string text = value("--clock");
            const auto seconds = parseSeconds(text);
            if (!seconds) {
                std::fprintf(stderr, "invalid value \"%s\" for flag --clock\n%s", text.c_str(),
                             kUsage.c_str());
                std::exit(2);
            }
            options.clock = *seconds;
        } else if (const auto flag = poolFlag(arg)) {
            if (auto err = setPoolOption(options, *flag, value(*flag))) {
                std::fprintf(stderr, "%s\n%s", err->text.c_str(), kUsage.c_str());
                std::exit(2);
            }
        } else if (const auto limit = web::serverLimitFlag(arg)) {
            if (auto err = web::setServerLimit(options.limits, *limit, value(*limit))) {
                std::fprintf(stderr, "%s\n%s", err->text.c_str(), kUsage.c_str());
                std::exit(2);
            }
        } else {
            std::fprintf(stderr, "unknown flag: %s\n%s", argv[i], kUsage.c_str());
            std::exit(2);
        }
    }
    // PostgreSQL keeps its own log: there is no -wal file for Litestream.
    if (!options.autoCheckpoint && db::isPostgresTarget(options.db)) {
        std::fprintf(stderr, "--litestream applies to a SQLite file, not to %s\n%s",
                     db::shownTarget(options.db).c_str(), kUsage.c_str());
        std::exit(2);
    }
    return options;
}

}  // namespace crm::app
