#include "internal/pix/payment_text.hpp"

namespace crm::pix {
namespace {

// The base letter of each code point from U+00C0 to U+017F, '?' where it
// is no letter or needs two (handled by twoLetters).
constexpr std::string_view kLatin1 =
    "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUY??"
    "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUY?Y";
constexpr std::string_view kLatinExtendedA =
    "AAAAAACCCCCCCCDD"
    "DDEEEEEEEEEEGGGG"
    "GGGGHHHHIIIIIIII"
    "II??JJKKKLLLLLLL"
    "LLLNNNNNNNNNOOOO"
    "OO??RRRRRRSSSSSS"
    "SSTTTTTTUUUUUUUU"
    "UUUUWWYYYZZZZZZS";

std::string_view twoLetters(char32_t c) {
    switch (c) {
        case 0xC6:
        case 0xE6:
            return "AE";
        case 0xDF:
            return "SS";
        case 0x132:
        case 0x133:
            return "IJ";
        case 0x152:
        case 0x153:
            return "OE";
        default:
            return {};
    }
}

// The next code point of `text` from `at`, which it moves past it; a byte
// that starts no valid sequence reads as U+FFFD and moves one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    int length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07u;
    } else {
        ++at;
        return 0xFFFD;
    }
    if (at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0u) != 0x80u) {
            ++at;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3Fu);
    }
    at += static_cast<std::size_t>(length);
    return c;
}

// The letters or digits `c` folds to; empty for a separator.
std::string_view folded(char32_t c, char& one) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        one = static_cast<char>(c);
        return {&one, 1};
    }
    if (c >= 'a' && c <= 'z') {
        one = static_cast<char>(c - 'a' + 'A');
        return {&one, 1};
    }
    if (const std::string_view two = twoLetters(c); !two.empty()) return two;
    char base = '?';
    if (c >= 0xC0 && c <= 0xFF) base = kLatin1[c - 0xC0];
    if (c >= 0x100 && c <= 0x17F) base = kLatinExtendedA[c - 0x100];
    if (base == '?') return {};
    one = base;
    return {&one, 1};
}

}  // namespace

std::string foldForPayment(std::string_view utf8, std::size_t maxChars) {
    std::string out;
    bool gap = false;
    for (std::size_t at = 0; at < utf8.size() && out.size() < maxChars;) {
        char one = 0;
        const std::string_view letters = folded(nextCodePoint(utf8, at), one);
        if (letters.empty()) {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += letters;
    }
    if (out.size() > maxChars) out.resize(maxChars);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace crm::pix
