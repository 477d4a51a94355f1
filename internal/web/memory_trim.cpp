#include "internal/web/memory_trim.hpp"

#include <malloc.h>

#include <algorithm>
#include <chrono>

namespace crm::web {
namespace {

// Heap memory freed beyond this is given back to the system.
constexpr std::size_t kTrimStepBytes = 16 << 20;

}  // namespace

void MemoryTrim::start() {
    timer_.expires_after(std::chrono::seconds(1));
    timer_.async_wait([this](boost::system::error_code ec) {
        if (ec) return;
        const std::size_t free = ::mallinfo2().fordblks;
        leastFree_ = std::min(leastFree_, free);
        if (free >= leastFree_ + kTrimStepBytes) {
            ::malloc_trim(0);
            leastFree_ = ::mallinfo2().fordblks;
        }
        start();
    });
}

}  // namespace crm::web
