#include "internal/web/random.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace crm::web {
namespace {

constexpr std::string_view kAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

void fillRandom(unsigned char* buf, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(buf + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        got += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string randomAlphanumeric(std::size_t n) {
    // 62 does not divide 256: bytes of 248 and above are dropped so that
    // every character stays equally likely.
    constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
    std::string out;
    out.reserve(n);
    std::array<unsigned char, 64> buf{};
    while (out.size() < n) {
        fillRandom(buf.data(), buf.size());
        for (unsigned char b : buf) {
            if (b >= kLimit) continue;
            out += kAlphabet[b % kAlphabet.size()];
            if (out.size() == n) break;
        }
    }
    return out;
}

}  // namespace crm::web
