#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <cstdint>

namespace crm::web {

// Gives freed heap memory back to the system once enough of it has piled up.
//
// Freed heap memory stays in the process for speed (see the allocator
// settings in main.cpp). Once enough has been freed since the last look, as
// after a burst of large requests, it goes back to the system, so that one
// burst does not become the footprint.
class MemoryTrim {
public:
    // Looks once a second on `loop`, from start() until the loop stops.
    explicit MemoryTrim(boost::asio::io_context& loop) : timer_(loop) {}

    void start();

private:
    boost::asio::steady_timer timer_;
    std::size_t leastFree_ = SIZE_MAX;  // free heap bytes, lowest since the last trim
};

}  // namespace crm::web
