#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace crm::testing {

// What a test can observe of the server process from outside, so that it
// waits for a state rather than for a guessed time.

// The process's resident memory in bytes, 0 once it cannot be read.
inline std::size_t residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// The sockets the process holds open: its listener and its connections.
inline std::size_t openSockets(pid_t pid) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code gone;
        if (std::filesystem::read_symlink(fd.path(), gone).string().starts_with("socket:")) ++n;
    }
    return n;
}

// Checks `state` until it holds or `limit` has passed; whether it held. The
// pause between checks only spares the processor: nothing is ordered by it.
template <class State>
bool waitFor(State state, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!state()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace crm::testing
