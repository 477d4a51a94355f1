#include "internal/web/cookies.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crm::web {
namespace {

TEST(ReadCookie, FindsFirstValidCookieOfName) {
    struct Case {
        const char* name;
        std::vector<std::string_view> input;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"no header", {}, std::nullopt},
        {"empty header", {""}, std::nullopt},
        {"only cookie", {"session=abc"}, "abc"},
        {"among others", {"theme=dark; session=abc; lang=en"}, "abc"},
        {"first of two wins", {"session=first; session=second"}, "first"},
        {"first header wins", {"session=first", "session=second"}, "first"},
        {"later header when first lacks it", {"a=1", "session=abc"}, "abc"},
        {"empty value exists", {"session="}, ""},
        {"empty value still wins over later", {"session=; session=abc"}, ""},
        {"name without equals is empty value", {"session"}, ""},
        {"name is case-sensitive", {"Session=abc"}, std::nullopt},
        {"prefix of name does not match", {"sessionid=abc; sess=x"}, std::nullopt},
        {"surrounding spaces and tabs trimmed", {" \t session=abc \t ;x=1"}, "abc"},
        {"spaces around name trimmed", {"session =abc"}, "abc"},
        {"space after equals kept in value", {"session= abc"}, " abc"},
        {"quotes removed", {"session=\"abc\""}, "abc"},
        {"only one pair of quotes removed", {"session=\"\"abc\"\""}, std::nullopt},
        {"empty quoted value", {"session=\"\""}, ""},
        {"lone quote rejected", {"session=\""}, std::nullopt},
        {"value split at first equals", {"session=a=b"}, "a=b"},
        {"invalid value skipped for later one", {"session=a\\b; session=ok"}, "ok"},
        {"non-ASCII value skipped", {"session=\xC3\xA9"}, std::nullopt},
        {"control byte in value skipped", {"session=a\x01"}, std::nullopt},
        {"empty pieces ignored", {";;session=abc;;"}, "abc"},
        {"invalid name elsewhere ignored", {"a b=1; session=abc"}, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readCookie(c.input, "session"), c.want);
    }
}

TEST(ReadCookie, EmptyNameNeverMatches) { EXPECT_EQ(readCookie({"=abc"}, ""), std::nullopt); }

TEST(CookieHeaders, SetAndClear) {
    EXPECT_EQ(setCookieHeader("session", "20240102030405-abc"),
              "session=20240102030405-abc; Path=/; HttpOnly; SameSite=Lax");
    EXPECT_EQ(clearCookieHeader("session"), "session=; Path=/; Max-Age=0");
}

}  // namespace
}  // namespace crm::web
