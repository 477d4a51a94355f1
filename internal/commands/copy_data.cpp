#include "internal/commands/copy_data.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "internal/db/postgres/copy_in.hpp"
#include "internal/db/sqlite/sqlite_store.hpp"
#include "internal/db/sqlite/table_reader.hpp"
#include "internal/db/target.hpp"
#include "internal/web/log_line.hpp"

namespace crm::commands {

int copyData(int argc, char** argv) {
    std::string from;
    std::string to;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (flag == "--from") {
            from = argv[i + 1];
        } else if (flag == "--to") {
            to = argv[i + 1];
        } else {
            from.clear();
            break;
        }
    }
    if (from.empty() || !db::isPostgresTarget(to) || argc != 6) {
        std::fputs("Usage: crm copy-data --from FILE --to postgresql://...\n", stderr);
        return 2;
    }
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) {
        web::logError("copy-data: no database file " + from);
        return 1;
    }
    auto source = db::sqlite::open(from);
    if (!source) {
        web::logError("copy-data: " + source.error().text + " (database file " + from + ")");
        return 1;
    }
    auto copied =
        db::postgres::copyIn(to, [&](const db::StoredTable& table, const db::RowSink& sink) {
            return db::sqlite::readTable((*source)->database(), table, sink);
        });
    if (!copied) {
        web::logError("copy-data: " + copied.error().text + " (database " + db::shownTarget(to) +
                      "; nothing was copied)");
        return 1;
    }
    std::printf("copied %lld rows from %s to %s\n", static_cast<long long>(*copied), from.c_str(),
                db::shownTarget(to).c_str());
    return 0;
}

}  // namespace crm::commands
