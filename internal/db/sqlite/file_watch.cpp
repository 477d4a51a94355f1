#include "internal/db/sqlite/file_watch.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crm::db::sqlite {

std::optional<FileWatch::Id> FileWatch::identify(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Id{st.st_dev, st.st_ino};
}

void FileWatch::learn() {
    std::lock_guard lock(mu_);
    if (!file_) file_ = identify(path_);
}

Err FileWatch::check() {
    std::lock_guard lock(mu_);
    if (refusal_) return refusal_;
    if (!file_) return std::nullopt;

    const auto file = identify(path_);
    if (!file) return refuse(path_ + " is gone");
    if (*file != *file_) return refuse(path_ + " is another file");
    const auto log = identify(path_ + "-wal");
    if (!log_) {
        log_ = log;
    } else if (!log) {
        return refuse(path_ + "-wal is gone");
    } else if (*log != *log_) {
        return refuse(path_ + "-wal is another file");
    }
    return std::nullopt;
}

Err FileWatch::refuse(const std::string& what) {
    const std::string because = what + " since the server opened it (moved or deleted)";
    refusal_ = Error{"attempt to write a readonly database: " + because +
                         "; writes are refused until the server restarts (" +
                         std::to_string(SQLITE_READONLY_DBMOVED) + ")",
                     SQLITE_READONLY_DBMOVED, Fault::Server};
    const std::string line =
        "Database file: " + because + ": refusing every write until the server is restarted";
    if (report_) {
        report_(line);
    } else {
        const std::string out = line + "\n";
        if (::write(STDERR_FILENO, out.data(), out.size()) < 0) {
            // Standard error is gone; the refusal stands regardless.
        }
    }
    return refusal_;
}

}  // namespace crm::db::sqlite
