#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pg_database.hpp"

namespace crm::testing {

// A private temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The real server binary, run as a child process with its standard output
// and standard error captured.
class ServerProcess {
public:
    // Starts `crm` with `args` in `cwd`, through `launcher` (a program and
    // its arguments, which then runs `crm`) when one is given. By default it
    // listens on a port the system picks and keeps its database in a fresh
    // temporary directory, on PostgreSQL runs (test_store.hpp) in a fresh
    // database instead, which also stands in for dbFile() where `args` name
    // it; with `addDefaults`, `args` follow those defaults instead of
    // replacing them.
    explicit ServerProcess(std::vector<std::string> args = {}, std::string cwd = CRM_SOURCE_DIR,
                           bool addDefaults = false, std::vector<std::string> launcher = {});

    // Runs another program (`argv`, absolute path first) the same way.
    struct Program {
        std::vector<std::string> argv;
    };
    ServerProcess(Program program, std::string cwd);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits for the start-up line and returns the port it names.
    unsigned short port();

    pid_t pid() const { return pid_; }
    std::filesystem::path dbFile() const { return dir_.path() / "crm.db"; }
    // Where the server keeps its data: dbFile(), or the PostgreSQL URI.
    std::string dbTarget() const { return pg_ ? pg_->uri() : dbFile().string(); }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // Waits for the process to end and returns its exit status.
    int wait();

    enum class Stream { Out, Err };

    // Waits until standard output (or error) holds a line for which `match`
    // is true, and returns it (empty after the timeout).
    std::string waitForLine(const std::function<bool(const std::string&)>& match,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10),
                            Stream stream = Stream::Out);

    std::string stdoutText();
    std::string stderrText();

private:
    void start(std::vector<std::string> argv, const std::string& cwd);
    void drain(int fd, std::string& into);

    TempDir dir_;
    std::unique_ptr<PgDatabase> pg_;
    pid_t pid_ = -1;
    int status_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_;
    std::string err_;
    int drained_ = 0;  // pipes read to their end
    std::thread outReader_;
    std::thread errReader_;
};

}  // namespace crm::testing
