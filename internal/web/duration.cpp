#include "internal/web/duration.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace crm::web {

namespace {

constexpr std::uint64_t kMicrosecond = 1000;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;

// Digits are produced least significant first, so the text is built from the end of a buffer
// that is large enough for the longest value (about 2562047h47m16.854775808s).
class ReverseWriter {
public:
    void put(char c) { buf_[--pos_] = c; }

    void put(std::string_view s) {
        for (auto it = s.rbegin(); it != s.rend(); ++it) put(*it);
    }

    // Writes the low `precision` decimal digits of v as a fraction with its trailing zeros (and
    // then a bare point) left out; returns the integer part that remains.
    std::uint64_t fraction(std::uint64_t v, int precision) {
        bool significant = false;
        for (int i = 0; i < precision; ++i) {
            const auto digit = static_cast<char>(v % 10);
            significant = significant || digit != 0;
            if (significant) put(static_cast<char>('0' + digit));
            v /= 10;
        }
        if (significant) put('.');
        return v;
    }

    void integer(std::uint64_t v) {
        do {
            put(static_cast<char>('0' + v % 10));
            v /= 10;
        } while (v != 0);
    }

    std::string str() const { return std::string(buf_.data() + pos_, buf_.size() - pos_); }

private:
    std::array<char, 32> buf_{};
    std::size_t pos_ = buf_.size();
};

}  // namespace

std::string formatDuration(std::int64_t nanoseconds) {
    const bool negative = nanoseconds < 0;
    // Unsigned negation also covers INT64_MIN, whose magnitude has no signed representation.
    std::uint64_t u = static_cast<std::uint64_t>(nanoseconds);
    if (negative) u = ~u + 1;

    ReverseWriter w;
    w.put('s');
    if (u == 0) {
        w.put('0');
    } else if (u < kSecond) {
        int precision = 0;
        if (u < kMicrosecond) {
            w.put('n');
        } else if (u < kMillisecond) {
            precision = 3;
            w.put("\xC2\xB5");  // U+00B5 MICRO SIGN
        } else {
            precision = 6;
            w.put('m');
        }
        w.integer(w.fraction(u, precision));
    } else {
        u = w.fraction(u, 9);
        w.integer(u % 60);
        u /= 60;
        if (u > 0) {
            w.put('m');
            w.integer(u % 60);
            u /= 60;
            if (u > 0) {
                w.put('h');
                w.integer(u);
            }
        }
    }
    if (negative) w.put('-');
    return w.str();
}

}  // namespace crm::web
