#pragma once

#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <string_view>
#include <thread>
#include <vector>

namespace crm::web {

// The cores this process may run on.
std::size_t usableCores();

// A failure caught while serving, on standard error; writing it cannot fail
// in turn.
void reportFailure(std::string_view what, std::string_view detail) noexcept;

// Runs `loop` until it is stopped. Connections catch their own failures;
// should anything escape one all the same, only the work that threw is lost
// and the loop goes on serving.
void runLoop(boost::asio::io_context& loop);

// How a pool's threads share the processor with the I/O threads.
enum class Priority {
    normal,
    // Below the I/O threads: password hashes and large pages yield the
    // processor to small pages; a thread waiting for the disk or a client
    // is not affected either way.
    background,
};

// Adds `count` threads to `threads`, each running `loop` at `priority`.
void startPool(std::vector<std::thread>& threads, boost::asio::io_context& loop, std::size_t count,
               Priority priority);

}  // namespace crm::web
