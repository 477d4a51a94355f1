#include "internal/web/ical.hpp"

#include <cstddef>

namespace crm::web {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::size_t kFoldOctets = 75;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t sequenceLength(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n = 0;
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
    if (b0 >= 0xE0 && b0 <= 0xEF) n = 3;
    if (b0 >= 0xF0 && b0 <= 0xF4) n = 4;
    if (n == 0 || s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (!isContinuation(static_cast<unsigned char>(s[i]))) return 0;
    }
    const auto b1 = static_cast<unsigned char>(s[1]);
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
    if (b0 == 0xE0 && b1 < 0xA0) return 0;
    if (b0 == 0xED && b1 > 0x9F) return 0;
    if (b0 == 0xF0 && b1 < 0x90) return 0;
    if (b0 == 0xF4 && b1 > 0x8F) return 0;
    return n;
}

}  // namespace

void icalTextInto(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\' || c == ';' || c == ',') {
            out.push_back('\\');
            out.push_back(c);
            ++i;
        } else if (c == '\r' || c == '\n') {
            out += "\\n";
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else if (c == '\t') {
            out.push_back(c);
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            ++i;
        } else if (const std::size_t n = sequenceLength(text.substr(i))) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += kReplacement;
            ++i;
        }
    }
}

std::string icalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    icalTextInto(out, text);
    return out;
}

void IcalWriter::line(std::string_view name, std::string_view value) {
    scratch_.assign(name);
    scratch_.push_back(':');
    scratch_.append(value);
    fold(scratch_);
}

void IcalWriter::text(std::string_view name, std::string_view value) {
    scratch_.assign(name);
    scratch_.push_back(':');
    icalTextInto(scratch_, value);
    fold(scratch_);
}

void IcalWriter::fold(std::string_view contentLine) {
    // The first line holds 75 octets, each continuation 74 after its space.
    std::size_t room = kFoldOctets;
    while (contentLine.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && isContinuation(static_cast<unsigned char>(contentLine[cut]))) --cut;
        out_.append(contentLine.substr(0, cut));
        out_ += "\r\n ";
        contentLine.remove_prefix(cut);
        room = kFoldOctets - 1;
    }
    out_.append(contentLine);
    out_ += "\r\n";
}

}  // namespace crm::web
