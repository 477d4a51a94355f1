#include "tests/support/server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/test_store.hpp"

extern char** environ;

namespace crm::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "crm-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ServerProcess::ServerProcess(std::vector<std::string> args, std::string cwd, bool addDefaults,
                             std::vector<std::string> launcher) {
    if (args.empty() || addDefaults) {
        args.insert(args.begin(), {"--addr", "127.0.0.1:0", "--db", dbFile().string()});
    }
    if (onPostgres() && std::find(args.begin(), args.end(), dbFile().string()) != args.end()) {
        pg_ = std::make_unique<PgDatabase>();
        for (auto& a : args) {
            if (a == dbFile().string()) a = pg_->uri();
        }
    }
    args.insert(args.begin(), CRM_BINARY);
    args.insert(args.begin(), launcher.begin(), launcher.end());
    start(std::move(args), cwd);
}

ServerProcess::ServerProcess(Program program, std::string cwd) {
    start(std::move(program.argv), cwd);
}

void ServerProcess::start(std::vector<std::string> args, const std::string& cwd) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) throw std::runtime_error("posix_spawn failed");

    outReader_ = std::thread([this, fd = outPipe[0]] { drain(fd, out_); });
    errReader_ = std::thread([this, fd = errPipe[0]] { drain(fd, err_); });
}

ServerProcess::~ServerProcess() {
    if (status_ < 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    outReader_.join();
    errReader_.join();
}

void ServerProcess::drain(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        into.append(buf, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    ++drained_;
    changed_.notify_all();
}

unsigned short ServerProcess::port() {
    static constexpr std::string_view kPrefix = "CRM server running on http://localhost:";
    const auto line = waitForLine([](const std::string& l) { return l.starts_with(kPrefix); },
                                  std::chrono::seconds(30));
    if (line.empty()) throw std::runtime_error("server did not start: " + stderrText());
    return static_cast<unsigned short>(std::stoi(line.substr(kPrefix.size())));
}

int ServerProcess::wait() {
    if (status_ >= 0) return status_;
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // What the process wrote before it ended is read once both pipes close.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return drained_ == 2; });
    return status_;
}

std::string ServerProcess::waitForLine(const std::function<bool(const std::string&)>& match,
                                       std::chrono::milliseconds timeout, Stream stream) {
    std::unique_lock lock(mutex_);
    const std::string& text = stream == Stream::Out ? out_ : err_;
    std::string found;
    changed_.wait_for(lock, timeout, [&] {
        std::size_t start = 0;
        for (auto end = text.find('\n'); end != std::string::npos;
             start = end + 1, end = text.find('\n', start)) {
            std::string line = text.substr(start, end - start);
            if (match(line)) {
                found = std::move(line);
                return true;
            }
        }
        return false;
    });
    return found;
}

std::string ServerProcess::stdoutText() {
    std::lock_guard lock(mutex_);
    return out_;
}

std::string ServerProcess::stderrText() {
    std::lock_guard lock(mutex_);
    return err_;
}

}  // namespace crm::testing
