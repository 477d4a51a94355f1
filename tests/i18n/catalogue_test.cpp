#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "internal/i18n/messages.hpp"

namespace crm::i18n {
namespace {

std::set<std::string> placeholdersOf(const std::string& text) {
    std::set<std::string> names;
    static const std::regex placeholder(R"(\{([a-z_]+)\})");
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

// Every key of one catalogue is in the other, with a text that is not empty
// and names the same placeholders: a page can then never show a key or drop
// a value in one language only.
TEST(Catalogue, EveryKeyIsInEveryLanguageWithTheSamePlaceholders) {
    const Messages& en = messages(Language::En);
    const Messages& pt = messages(Language::PtBR);
    ASSERT_FALSE(en.entries().empty());
    for (const auto* pair : {&en, &pt}) {
        const Messages& other = pair == &en ? pt : en;
        for (const auto& [key, text] : pair->entries()) {
            SCOPED_TRACE(std::string(tagOf(pair->language())) + " " + key);
            EXPECT_FALSE(text.empty());
            const auto found = other.entries().find(key);
            ASSERT_NE(found, other.entries().end()) << "missing in " << tagOf(other.language());
            EXPECT_EQ(placeholdersOf(text), placeholdersOf(found->second));
        }
    }
}

// Each first segment of a key ("nav" of "nav.agenda") is a family; a string
// literal in the server's code that starts with a family's name and a dot
// is a key asked for, and must be in the catalogue (as itself, or as the
// ".one" and ".other" of a count).
TEST(Catalogue, EveryKeyTheCodeAsksForExists) {
    const Messages& en = messages(Language::En);
    std::set<std::string> families;
    for (const auto& [key, text] : en.entries()) families.insert(key.substr(0, key.find('.')));

    static const std::regex literal(R"re("([a-z_]+)\.([a-zA-Z0-9_.-]+)")re");
    static const std::regex fileName(R"(\.(css|html|js|json|ics|csv|txt|hpp|cpp|png|svg)$)");
    int asked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(CRM_SOURCE_DIR) / "internal")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".hpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) {
            const std::string family = (*it)[1];
            const std::string key = family + "." + std::string((*it)[2]);
            if (!families.contains(family) || std::regex_search(key, fileName)) continue;
            // A prefix a page completes itself ends in a dot.
            if (key.ends_with('.')) continue;
            ++asked;
            SCOPED_TRACE(entry.path().string() + ": " + key);
            const bool known =
                en.entries().contains(key) ||
                (en.entries().contains(key + ".one") && en.entries().contains(key + ".other"));
            EXPECT_TRUE(known);
        }
    }
    EXPECT_GT(asked, 0);
}

TEST(Catalogue, FillsPlaceholdersAndCounts) {
    const Messages m(Language::En,
                     "# a comment\n"
                     "greet = Hello, {name}!\n"
                     "items.one = {n} item in {place}\n"
                     "items.other = {n} items in {place}\n"
                     "lines = one\\ntwo\n");
    EXPECT_EQ(m.format("greet", {{"name", "{n} Ana"}}), "Hello, {n} Ana!");
    EXPECT_EQ(m.count("items", 1, {{"place", "Lapa"}}), "1 item in Lapa");
    EXPECT_EQ(m.count("items", 0, {{"place", "Lapa"}}), "0 items in Lapa");
    EXPECT_EQ(m("lines"), "one\ntwo");
    EXPECT_EQ(m("no.such.key"), "no.such.key");
}

}  // namespace
}  // namespace crm::i18n
