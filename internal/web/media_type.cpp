#include "internal/web/media_type.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace crm::web {

namespace {

constexpr std::string_view kFormUrlEncoded = "application/x-www-form-urlencoded";

// Non-ASCII Unicode White_Space characters, UTF-8 encoded: the media type is trimmed of Unicode
// white space, not only of ASCII blanks, so a no-break space around it does not hide it.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t leadingSpace(std::string_view s) {
    if (s.empty()) return 0;
    if (isAsciiSpace(s.front())) return 1;
    for (const std::string_view w : kWideSpaces) {
        if (s.starts_with(w)) return w.size();
    }
    return 0;
}

std::size_t trailingSpace(std::string_view s) {
    if (s.empty()) return 0;
    if (isAsciiSpace(s.back())) return 1;
    for (const std::string_view w : kWideSpaces) {
        if (s.ends_with(w)) return w.size();
    }
    return 0;
}

std::string_view trimLeft(std::string_view s) {
    while (const std::size_t n = leadingSpace(s)) s.remove_prefix(n);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trimLeft(s);
    while (const std::size_t n = trailingSpace(s)) s.remove_suffix(n);
    return s;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether s lower-cases to the all-ASCII lower-case text want. Unicode lower-casing maps two
// non-ASCII letters onto ASCII ones: U+0130 (capital I with dot) to 'i', the Kelvin sign to 'k'.
bool lowersTo(std::string_view s, std::string_view want) {
    for (const char w : want) {
        if (!s.empty() && asciiLower(s.front()) == w) {
            s.remove_prefix(1);
        } else if (w == 'i' && s.starts_with("\xC4\xB0")) {
            s.remove_prefix(2);
        } else if (w == 'k' && s.starts_with("\xE2\x84\xAA")) {
            s.remove_prefix(3);
        } else {
            return false;
        }
    }
    return s.empty();
}

bool isTSpecial(char c) {
    return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos;
}

bool isTokenChar(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7f && !isTSpecial(c);
}

std::string_view tokenPrefix(std::string_view v) {
    std::size_t i = 0;
    while (i < v.size() && isTokenChar(v[i])) ++i;
    return v.substr(0, i);
}

struct Param {
    std::string key;
    std::string value;
    std::string_view rest;
};

// A token or a quoted string; nullopt when v starts with neither or the quote is not closed.
std::optional<std::pair<std::string, std::string_view>> consumeValue(std::string_view v) {
    if (v.empty()) return std::nullopt;
    if (v.front() != '"') {
        const std::string_view token = tokenPrefix(v);
        if (token.empty()) return std::nullopt;
        return std::pair{std::string(token), v.substr(token.size())};
    }
    std::string value;
    for (std::size_t i = 1; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '"') return std::pair{std::move(value), v.substr(i + 1)};
        // Only tspecials are unescaped: browsers send Windows paths with bare backslashes.
        if (c == '\\' && i + 1 < v.size() && isTSpecial(v[i + 1])) {
            value.push_back(v[++i]);
            continue;
        }
        if (c == '\r' || c == '\n') return std::nullopt;
        value.push_back(c);
    }
    return std::nullopt;
}

// One "; key=value" at the start of v, its key lower-cased; nullopt when v does not start so.
std::optional<Param> consumeParam(std::string_view v) {
    v = trimLeft(v);
    if (!v.starts_with(';')) return std::nullopt;
    v = trimLeft(v.substr(1));
    const std::string_view key = tokenPrefix(v);
    if (key.empty()) return std::nullopt;
    v = trimLeft(v.substr(key.size()));
    if (!v.starts_with('=')) return std::nullopt;
    auto value = consumeValue(trimLeft(v.substr(1)));
    if (!value) return std::nullopt;

    Param p{std::string(key), std::move(value->first), value->second};
    for (char& c : p.key) c = asciiLower(c);
    return p;
}

// A parameter given twice with different values makes the header unusable as a whole. A
// malformed parameter only ends the list: the media type before it still counts.
bool hasConflictingParameters(std::string_view params) {
    std::map<std::string, std::string, std::less<>> seen;
    while (!(params = trimLeft(params)).empty()) {
        auto p = consumeParam(params);
        if (!p) return false;
        const auto [it, inserted] = seen.try_emplace(p->key, p->value);
        if (!inserted && it->second != p->value) return true;
        params = p->rest;
    }
    return false;
}

}  // namespace

bool isFormUrlEncoded(std::string_view contentType) {
    const std::string_view base = contentType.substr(0, contentType.find(';'));
    if (!lowersTo(trim(base), kFormUrlEncoded)) return false;
    return !hasConflictingParameters(contentType.substr(base.size()));
}

}  // namespace crm::web
