#include "internal/db/sqlite/backup.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "internal/db/sqlite/engine_error.hpp"

namespace crm::db::sqlite {
namespace {

struct CloseConnection {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, CloseConnection>;

// The temporary file the copy is made in; removed unless it was renamed.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!kept_ && !path_.empty()) {
            ::unlink(path_.c_str());
            ::unlink((path_ + "-journal").c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Error systemError(const std::string& what) {
    return plainError(what + ": " + std::strerror(errno));
}

// Whether `a` and `b` are one file; a path that does not exist is no file.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

Result<Handle> open(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Handle handle(raw);
    if (rc != SQLITE_OK) return engineError(rc, raw);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    return handle;
}

Err execute(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return engineError(rc, db);
    return std::nullopt;
}

// "ok", or the first problem integrity_check reports.
Result<std::string> integrity(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK) return engineError(rc, db);
    rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) return engineError(rc, db);
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
}

Err syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return systemError("open " + path);
    const int rc = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    if (rc != 0) {
        errno = code;
        return systemError("sync " + path);
    }
    return std::nullopt;
}

// Copies every page of `from` into `to` in one step: one read transaction
// on the source, so the copy is one state of it however the server writes
// meanwhile (in WAL mode those writes neither wait nor restart the copy).
Err copyPages(sqlite3* from, sqlite3* to) {
    sqlite3_backup* run = sqlite3_backup_init(to, "main", from, "main");
    if (run == nullptr) return engineError(sqlite3_errcode(to), to);
    const int stepped = sqlite3_backup_step(run, -1);
    sqlite3_backup_finish(run);
    if (stepped != SQLITE_DONE) return engineError(stepped, to);
    return std::nullopt;
}

}  // namespace

Result<BackupCopy> backup(const std::string& source, const std::string& dest) {
    const auto started = std::chrono::steady_clock::now();
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return systemError("cannot read database file " + source);
    for (const std::string& live : {source, source + "-wal", source + "-shm"}) {
        if (sameFile(live, dest)) return plainError(dest + " is the live file " + live);
    }

    // Without create: a mistyped source must not become a new empty file.
    auto from = open(source, SQLITE_OPEN_READWRITE);
    if (!from) return from.error();

    std::string pattern = dest + ".tmp-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return systemError("cannot create a file beside " + dest);
    ::close(fd);
    TempFile temp(pattern);
    {
        auto to = open(temp.path(), SQLITE_OPEN_READWRITE);
        if (!to) return to.error();
        if (auto err = copyPages(from->get(), to->get())) {
            return Error{"writing the copy beside " + dest + ": " + err->text, err->code};
        }
        // One file, without a -wal beside it, whatever the live file uses.
        if (auto err = execute(to->get(), "PRAGMA journal_mode=DELETE")) return *err;
        auto check = integrity(to->get());
        if (!check) return check.error();
        if (*check != "ok") return plainError("integrity_check of the copy: " + *check);
    }
    if (auto err = syncPath(temp.path(), O_RDONLY)) return *err;
    if (::rename(temp.path().c_str(), dest.c_str()) != 0) {
        return systemError("rename " + temp.path() + " to " + dest);
    }
    temp.keep();
    if (auto err = syncPath(directoryOf(dest), O_RDONLY | O_DIRECTORY)) return *err;

    if (::stat(dest.c_str(), &st) != 0) return systemError("stat " + dest);
    return BackupCopy{static_cast<std::uint64_t>(st.st_size),
                      std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)};
}

}  // namespace crm::db::sqlite
