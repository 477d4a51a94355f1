#include "internal/db/sql/search_terms.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace crm::db::sql {
namespace {

// The folds of U+00C0 to U+017F (Latin-1 Supplement and Latin Extended-A):
// the base letters, lowercase; empty for the two signs among them (× ÷),
// which separate words.
constexpr std::array<std::string_view, 192> kLatinFolds{
    "a", "a", "a",  "a",  "a", "a", "ae", "c",  "e",  "e", "e", "e", "i",  "i",  "i", "i", "d", "n",
    "o", "o", "o",  "o",  "o", "",  "o",  "u",  "u",  "u", "u", "y", "th", "ss", "a", "a", "a", "a",
    "a", "a", "ae", "c",  "e", "e", "e",  "e",  "i",  "i", "i", "i", "d",  "n",  "o", "o", "o", "o",
    "o", "",  "o",  "u",  "u", "u", "u",  "y",  "th", "y", "a", "a", "a",  "a",  "a", "a", "c", "c",
    "c", "c", "c",  "c",  "c", "c", "d",  "d",  "d",  "d", "e", "e", "e",  "e",  "e", "e", "e", "e",
    "e", "e", "g",  "g",  "g", "g", "g",  "g",  "g",  "g", "h", "h", "h",  "h",  "i", "i", "i", "i",
    "i", "i", "i",  "i",  "i", "i", "ij", "ij", "j",  "j", "k", "k", "k",  "l",  "l", "l", "l", "l",
    "l", "l", "l",  "l",  "l", "n", "n",  "n",  "n",  "n", "n", "n", "n",  "n",  "o", "o", "o", "o",
    "o", "o", "oe", "oe", "r", "r", "r",  "r",  "r",  "r", "s", "s", "s",  "s",  "s", "s", "s", "s",
    "t", "t", "t",  "t",  "t", "t", "u",  "u",  "u",  "u", "u", "u", "u",  "u",  "u", "u", "u", "u",
    "w", "w", "y",  "y",  "y", "z", "z",  "z",  "z",  "z", "z", "s",
};

// One code point of `text` from `at`: its value and its length in bytes; a
// byte that starts no well-formed character is one byte of no value.
constexpr std::uint32_t kMalformed = 0xFFFFFFFF;
struct CodePoint {
    std::uint32_t value = 0;
    std::size_t length = 1;
};
CodePoint decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 1;
    std::uint32_t value = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
    } else if (lead >= 0x80) {
        return {kMalformed, 1};
    } else {
        return {lead, 1};
    }
    if (at + length > text.size()) return {kMalformed, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {kMalformed, 1};
        value = (value << 6) | (byte(at + i) & 0x3Fu);
    }
    return {value, length};
}

// The longest start of `s` of at most kMaxTermBytes that ends between two
// characters.
std::string cutTerm(std::string s) {
    if (s.size() <= kMaxTermBytes) return s;
    std::size_t end = kMaxTermBytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
    return s;
}

bool allDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> foldedWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    const auto end = [&] {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint c = decode(text, i);
        const std::string_view bytes = text.substr(i, c.length);
        i += c.length;
        if (c.value < 0x80) {
            const char ch = static_cast<char>(c.value);
            if (ch >= 'A' && ch <= 'Z') {
                word += static_cast<char>(ch - 'A' + 'a');
            } else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
                word += ch;
            } else {
                end();
            }
        } else if (c.value >= 0xC0 && c.value < 0x180) {
            const std::string_view fold = kLatinFolds[c.value - 0xC0];
            if (fold.empty()) {
                end();
            } else {
                word += fold;
            }
        } else if (c.value >= 0x300 && c.value < 0x370) {
            // A combining accent typed after its letter adds nothing.
        } else if (c.value < 0xC0 || (c.value >= 0x2000 && c.value < 0x2070) ||
                   c.value == kMalformed) {
            // Latin-1's signs and spaces, general punctuation, broken bytes.
            end();
        } else {
            word += bytes;
        }
    }
    end();
    return words;
}

std::string digitsOf(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

std::vector<std::string> customerTerms(std::string_view name, std::string_view phone) {
    std::vector<std::string> terms;
    for (std::string& word : foldedWords(name)) terms.push_back(cutTerm(std::move(word)));
    const std::string digits = digitsOf(phone);
    constexpr std::size_t kShortestTail = 3;
    if (!digits.empty()) {
        const std::size_t last = digits.size() < kShortestTail ? 0 : digits.size() - kShortestTail;
        for (std::size_t i = 0; i <= last; ++i) terms.push_back(cutTerm(digits.substr(i)));
    }
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    return terms;
}

std::string SearchQuery::leading() const {
    const std::string* longest = nullptr;
    for (const std::string& w : words) {
        if (longest == nullptr || w.size() > longest->size()) longest = &w;
    }
    return longest == nullptr ? std::string() : cutTerm(*longest);
}

SearchQuery parseSearch(std::string_view text) {
    SearchQuery query;
    query.words = foldedWords(text);
    const bool letters = std::any_of(query.words.begin(), query.words.end(),
                                     [](const std::string& w) { return !allDigits(w); });
    if (!letters && !query.words.empty()) {
        query.words = {digitsOf(text)};
    }
    if (query.words.size() > kMaxSearchWords) query.words.resize(kMaxSearchWords);
    return query;
}

bool matchesSearch(const SearchQuery& query, std::string_view name, std::string_view phone) {
    const std::vector<std::string> words = foldedWords(name);
    const std::string digits = digitsOf(phone);
    for (const std::string& w : query.words) {
        const bool inName = std::any_of(words.begin(), words.end(),
                                        [&](const std::string& n) { return n.starts_with(w); });
        const bool inPhone = allDigits(w) && digits.find(w) != std::string::npos;
        if (!inName && !inPhone) return false;
    }
    return !query.words.empty();
}

std::string afterPrefix(std::string_view prefix) {
    // U+10FFFF, the last code point: no character sorts after its bytes.
    return std::string(prefix) + "\xF4\x8F\xBF\xBF";
}

}  // namespace crm::db::sql
