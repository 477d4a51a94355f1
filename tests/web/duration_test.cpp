#include "internal/web/duration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace crm::web {
namespace {

constexpr std::int64_t kMicro = 1000;
constexpr std::int64_t kMilli = 1000 * kMicro;
constexpr std::int64_t kSec = 1000 * kMilli;
constexpr std::int64_t kMin = 60 * kSec;
constexpr std::int64_t kHour = 60 * kMin;

TEST(FormatDuration, MatchesLogFormat) {
    struct Case {
        const char* name;
        std::int64_t input;
        std::string want;
    };
    const Case cases[] = {
        {"zero", 0, "0s"},
        {"one nanosecond", 1, "1ns"},
        {"largest nanosecond count", 999, "999ns"},
        {"one microsecond", kMicro, "1\xC2\xB5s"},
        {"fractional microseconds", 1500, "1.5\xC2\xB5s"},
        {"whole microseconds", 250 * kMicro, "250\xC2\xB5s"},
        {"just under a millisecond", kMilli - 1, "999.999\xC2\xB5s"},
        {"fractional milliseconds", 1500 * kMicro, "1.5ms"},
        {"all nine digits below a second", kSec - 1, "999.999999ms"},
        {"one second", kSec, "1s"},
        {"inner zeros kept", 2 * kSec + kMicro, "2.000001s"},
        {"nanosecond precision in seconds", kSec + 1, "1.000000001s"},
        {"minutes", 90 * kSec, "1m30s"},
        {"hour keeps zero minutes and seconds", kHour, "1h0m0s"},
        {"hours minutes seconds", kHour + kMin + 1500 * kMilli, "1h1m1.5s"},
        {"many hours", 100 * kHour, "100h0m0s"},
        {"negative sub-second", -1500 * kMicro, "-1.5ms"},
        {"negative minutes", -90 * kSec, "-1m30s"},
        {"most negative", std::numeric_limits<std::int64_t>::min(), "-2562047h47m16.854775808s"},
        {"largest", std::numeric_limits<std::int64_t>::max(), "2562047h47m16.854775807s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatDuration(c.input), c.want);
    }
}

}  // namespace
}  // namespace crm::web
