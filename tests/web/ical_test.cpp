#include "internal/web/ical.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace crm::web {
namespace {

TEST(IcalText, Escapes) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"plain", "Corte", "Corte"},
        {"separators", "a;b,c\\d", "a\\;b\\,c\\\\d"},
        {"line breaks", "a\r\nb\nc\rd", "a\\nb\\nc\\nd"},
        {"tab kept", "a\tb", "a\tb"},
        {"controls dropped", std::string("a\x01\x1f\x7f") + std::string(1, '\0') + "b", "ab"},
        {"accents and emoji kept", "Ñandú 🎉", "Ñandú 🎉"},
        {"markup is no special", "<b>&\"'</b>", "<b>&\"'</b>"},
        {"colon kept", "DTSTART:x", "DTSTART:x"},
        {"invalid bytes replaced", "a\xff\xc3(b", "a\xEF\xBF\xBD\xEF\xBF\xBD(b"},
        {"overlong form replaced", "\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate replaced", "\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(icalText(c.input), c.want);
    }
}

// Joins folded lines back (CRLF followed by one space), as a reader does.
std::string unfold(std::string text) {
    for (auto at = text.find("\r\n "); at != std::string::npos; at = text.find("\r\n ", at)) {
        text.erase(at, 3);
    }
    return text;
}

TEST(IcalWriter, FoldsAt75OctetsOutsideCharacters) {
    struct Case {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"short", "Corte"},
        {"exactly one line", std::string(75 - 8, 'x')},
        {"one octet over", std::string(75 - 7, 'x')},
        {"long ascii", std::string(400, 'a')},
        {"two-byte characters",
         [] {
             std::string s;
             for (int i = 0; i < 100; ++i) s += "é";
             return s;
         }()},
        {"four-byte characters",
         [] {
             std::string s = "x";
             for (int i = 0; i < 60; ++i) s += "🎉";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IcalWriter out;
        out.text("SUMMARY", c.value);
        const std::string& text = out.str();
        ASSERT_TRUE(text.ends_with("\r\n"));
        EXPECT_EQ(unfold(text), "SUMMARY:" + c.value + "\r\n");
        std::size_t start = 0;
        while (start < text.size()) {
            const auto end = text.find("\r\n", start);
            ASSERT_NE(end, std::string::npos);
            const std::string_view line(text.data() + start, end - start);
            EXPECT_LE(line.size(), 75u);
            // A piece never starts inside a character.
            if (start > 0) {
                ASSERT_EQ(line[0], ' ');
                EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80);
            }
            start = end + 2;
        }
    }
}

}  // namespace
}  // namespace crm::web
