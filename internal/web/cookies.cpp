#include "internal/web/cookies.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crm::web {

namespace {

bool isTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isTrimmedSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrimmedSpace(s.back())) s.remove_suffix(1);
    return s;
}

// RFC 7230 tchar.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s) {
        if (!isTokenChar(c)) return false;
    }
    return true;
}

bool isCookieValueByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x7f && c != '"' && c != ';' && c != '\\';
}

// A lone '"' is not a quoted empty value; it fails the byte check below instead.
std::optional<std::string_view> cookieValue(std::string_view raw) {
    if (raw.size() > 1 && raw.front() == '"' && raw.back() == '"') {
        raw = raw.substr(1, raw.size() - 2);
    }
    for (const char c : raw) {
        if (!isCookieValueByte(c)) return std::nullopt;
    }
    return raw;
}

}  // namespace

std::optional<std::string> readCookie(const std::vector<std::string_view>& cookieHeaderValues,
                                      std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (std::string_view line : cookieHeaderValues) {
        while (!line.empty()) {
            const std::size_t semi = line.find(';');
            const std::string_view part = trim(line.substr(0, semi));
            line = semi == std::string_view::npos ? std::string_view{} : line.substr(semi + 1);
            if (part.empty()) continue;

            const std::size_t eq = part.find('=');
            const std::string_view partName = trim(part.substr(0, eq));
            if (!isToken(partName) || partName != name) continue;
            // A malformed cookie of the right name is passed over, so a later one may still count.
            const auto value = cookieValue(eq == std::string_view::npos ? std::string_view{}
                                                                        : part.substr(eq + 1));
            if (value) return std::string(*value);
        }
    }
    return std::nullopt;
}

std::string setCookieHeader(std::string_view name, std::string_view value) {
    std::string out;
    constexpr std::string_view kAttributes = "; Path=/; HttpOnly; SameSite=Lax";
    out.reserve(name.size() + 1 + value.size() + kAttributes.size());
    out.append(name).append("=").append(value).append(kAttributes);
    return out;
}

std::string clearCookieHeader(std::string_view name) {
    std::string out(name);
    out.append("=; Path=/; Max-Age=0");
    return out;
}

}  // namespace crm::web
