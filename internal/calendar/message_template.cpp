#include "internal/calendar/message_template.hpp"

#include <algorithm>
#include <array>

namespace crm::handlers {
namespace {

// The longest start of `s` of at most `bound` bytes that ends between two
// UTF-8 characters.
std::string_view cut(std::string_view s, std::size_t bound) {
    if (s.size() <= bound) return s;
    std::size_t end = bound;
    // Continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

// Appends to `out` as much of `bytes` as kMaxMessageBytes leaves room for;
// false once the message is full.
bool appendBounded(std::string& out, std::string_view bytes) {
    const auto room = kMaxMessageBytes - out.size();
    const auto fits = cut(bytes, room);
    out.append(fits);
    return fits.size() == bytes.size();
}

}  // namespace

std::string fillTemplate(std::string_view text, const Placeholders& values) {
    std::string out;
    out.reserve(std::min(text.size() + 64, kMaxMessageBytes));
    std::size_t i = 0;
    while (i < text.size()) {
        const auto open = text.find('{', i);
        if (open == std::string_view::npos) break;
        if (!appendBounded(out, text.substr(i, open - i))) return out;
        const auto close = text.find('}', open);
        const std::string* value = nullptr;
        if (close != std::string_view::npos) {
            const std::string_view name = text.substr(open + 1, close - open - 1);
            for (const auto& [key, v] : values) {
                if (key == name) value = &v;
            }
        }
        if (value == nullptr) {
            if (!appendBounded(out, "{")) return out;
            i = open + 1;
            continue;
        }
        if (!appendBounded(out, cut(*value, kMaxPlaceholderBytes))) return out;
        i = close + 1;
    }
    if (i < text.size()) appendBounded(out, text.substr(i));
    return out;
}

std::string withoutPlaceholder(std::string_view text, std::string_view name) {
    static constexpr std::string_view kJoiningWords[] = {"às", "as", "at", "@", "Às", "At"};
    // Appended: GCC 12's -Wrestrict misreads `"{" + std::string(...)` in
    // optimised builds.
    std::string placeholder(1, '{');
    placeholder += name;
    placeholder += '}';
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (auto at = text.find(placeholder); at != std::string_view::npos;
         at = text.find(placeholder, done)) {
        std::string_view before = text.substr(done, at - done);
        while (!before.empty() && before.back() == ' ') before.remove_suffix(1);
        const auto space = before.rfind(' ');
        const std::string_view word =
            space == std::string_view::npos ? before : before.substr(space + 1);
        for (const std::string_view joining : kJoiningWords) {
            if (word != joining) continue;
            before.remove_suffix(word.size());
            while (!before.empty() && before.back() == ' ') before.remove_suffix(1);
            break;
        }
        out += before;
        done = at + placeholder.size();
    }
    out += text.substr(done);
    return out;
}

std::string firstName(std::string_view name) {
    const auto start = name.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    name.remove_prefix(start);
    return std::string(name.substr(0, name.find_first_of(" \t")));
}

std::string_view weekdayPt(unsigned c_encoding) {
    static constexpr std::array<std::string_view, 7> kNames{
        "domingo",      "segunda-feira", "terça-feira", "quarta-feira",
        "quinta-feira", "sexta-feira",   "sábado"};
    return kNames[c_encoding % 7];
}

}  // namespace crm::handlers
