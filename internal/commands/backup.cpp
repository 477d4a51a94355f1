#include "internal/commands/backup.hpp"

#include <cstdio>
#include <string_view>

#include "internal/db/sqlite/backup.hpp"

namespace crm::commands {

int backup(int argc, char** argv, const std::string& defaultDb, const std::string& usage) {
    std::string source = defaultDb;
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
            std::fprintf(stderr, "unexpected argument to backup: %s\n%s", argv[i], usage.c_str());
            return 2;
        }
    }
    if (dest.empty() || source.empty()) {
        std::fprintf(stderr, "backup needs a destination file\n%s", usage.c_str());
        return 2;
    }
    const auto copy = db::sqlite::backup(source, dest);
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

}  // namespace crm::commands
