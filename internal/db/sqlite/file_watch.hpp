#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "internal/db/error.hpp"

namespace crm::db::sqlite {

// Whether a database's path still names the files its connections have open.
//
// Connections keep the files they opened, so a file deleted, moved or put
// back new under the path goes on taking writes that nothing will ever read
// again: a deleted -wal file takes every commit since the last checkpoint
// with it, and a re-created directory brings an empty database to the next
// connection. The watch compares the device and inode of the file and of its
// -wal file with those first seen; once they differ it refuses writes for
// good, since only a restart opens the files the path now names. (The pool's
// connections keep their -wal file when they close, so that it is the same
// file for as long as the server runs.)
class FileWatch {
public:
    explicit FileWatch(std::string path) : path_(std::move(path)) {}

    // Notes the file the path names now, if none was noted yet: call once a
    // connection has it open.
    void learn();

    // Nothing while the path still names the files noted; else the error
    // that refuses writes, then and ever after. It costs two stat calls, a
    // few microseconds beside the sync of a commit: every commit checks, so
    // that none is answered after its file is gone.
    Err check();

    // Where the one line about the refusal goes (standard error by default).
    void reportTo(std::function<void(const std::string&)> report) { report_ = std::move(report); }

private:
    struct Id {
        dev_t dev;
        ino_t ino;
        bool operator==(const Id&) const = default;
    };
    // The identity of what `path` names, or nothing when it names nothing.
    static std::optional<Id> identify(const std::string& path);
    Err refuse(const std::string& what);

    const std::string path_;
    std::function<void(const std::string&)> report_;
    std::mutex mu_;
    std::optional<Id> file_;
    std::optional<Id> log_;
    std::optional<Error> refusal_;
};

}  // namespace crm::db::sqlite
