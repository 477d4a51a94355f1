/*
 * Opens the SQLite store and reports on its health and size. open() runs Init first, since the
 * report's index needs the payments table, and then wraps the database. On the open store, probe()
 * tries a read, a write and the disk space in turn, stopping at the first failure.
 */
#include "internal/db/sqlite/sqlite_store.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "internal/db/sqlite/schema.hpp"

namespace crm::db::sqlite {
namespace {

// Free bytes on the file system that holds `path`'s directory.
std::optional<std::uint64_t> freeBytesBeside(const std::string& path) {
    const auto slash = path.rfind('/');
    // Keeps the slash, so "/crm.db" gives "/" rather than an empty path, and "data/crm.db" gives
    // "data/".
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct statvfs fs {};
    if (::statvfs(dir.c_str(), &fs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// A file that can't be examined counts as 0 bytes, as when there is no -wal file.
std::uint64_t fileBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

Err SqliteStore::probe() {
    auto read = db_->queryRow<std::int64_t>("SELECT count(*) FROM sqlite_schema", {});
    if (!read) return plainError("database read failed: " + read.error().text);
    // The empty unit changes no rows but still has to pass the write gate.
    if (Err err = db_->write([](Tx&) -> Err { return std::nullopt; })) {
        return plainError("database write round failed: " + err->text);
    }
    const std::string& path = db_->path();
    const auto free = freeBytesBeside(path);
    if (!free) {
        return plainError("cannot read free space beside " + path + ": " + std::strerror(errno));
    }
    // Exactly 1,048,576 free bytes still passes.
    if (*free < kMinFreeBytes) {
        return plainError("no space left for the database: " + std::to_string(*free) +
                          " bytes free beside " + path);
    }
    return std::nullopt;
}

StoreSizes SqliteStore::sizes() const {
    return {.data = fileBytes(db_->path()), .log = fileBytes(db_->path() + "-wal")};
}

Result<std::shared_ptr<SqliteStore>> open(const std::string& path, OpenOptions options) {
    auto db = Init(path, options);
    if (!db) return std::move(db).error();
    if (Err err = (*db)->execScript(reportIndexes())) {
        // Keeps the cause's code and fault, so callers can still tell failures apart.
        return Error{"failed to create the report's indexes: " + err->text, err->code, err->fault};
    }
    return std::make_shared<SqliteStore>(std::move(*db));
}

}  // namespace crm::db::sqlite
