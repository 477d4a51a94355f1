#include "internal/web/whatsapp.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "internal/web/url.hpp"

namespace crm::web {
namespace {

TEST(WhatsappNumber, PhoneRules) {
    struct Case {
        const char* name;
        std::string_view phone;
        std::string_view countryCode;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"mobile with area code", "(11) 98765-4321", "55", "5511987654321"},
        {"landline with area code", "11 3456-7890", "55", "551134567890"},
        {"other country code", "(11) 98765-4321", "351", "35111987654321"},
        {"plus is international", "+55 11 98765-4321", "1", "5511987654321"},
        {"double zero is international", "0055 11 98765 4321", "1", "5511987654321"},
        {"plus with spaces around", "  +351 912 345 678 ", "55", "351912345678"},
        {"no area code", "98765-4321", "55", std::nullopt},
        {"trunk zero makes 12 digits", "0 11 98765-4321", "55", std::nullopt},
        {"too long national", "119876543210", "55", std::nullopt},
        {"international too short", "+55 1234", "55", std::nullopt},
        {"international too long", "+1234567890123456", "55", std::nullopt},
        {"empty", "", "55", std::nullopt},
        {"letters only", "call me", "55", std::nullopt},
        {"no country code", "(11) 98765-4321", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(whatsappNumber(c.phone, c.countryCode), c.want);
    }
}

// Every byte outside the unreserved set is escaped, so the message reads
// back whole from the query whatever it holds.
TEST(WhatsappLink, MessageArrivesIntact) {
    struct Case {
        const char* name;
        std::string_view message;
        std::string_view wantText;
    };
    const Case cases[] = {
        {"plain", "Hello", "Hello"},
        {"space", "a b", "a%20b"},
        {"accents", "Olá às", "Ol%C3%A1%20%C3%A0s"},
        {"query specials", "a&b=c#d+e?f", "a%26b%3Dc%23d%2Be%3Ff"},
        {"emoji", "🎉", "%F0%9F%8E%89"},
        {"markup", "<b>\"x'</b>", "%3Cb%3E%22x%27%3C%2Fb%3E"},
        {"control and percent", "a\nb%", "a%0Ab%25"},
        {"unreserved kept", "A-z_0.9~", "A-z_0.9~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = whatsappLink("5511987654321", c.message);
        EXPECT_EQ(link, "https://wa.me/5511987654321?text=" + std::string(c.wantText));
        const auto params = parseQuery(link.substr(link.find('?') + 1));
        ASSERT_EQ(params.size(), 1u);
        EXPECT_EQ(params[0].second, c.message);
    }
}

}  // namespace
}  // namespace crm::web
