#include "internal/web/whatsapp.hpp"

#include "internal/web/url.hpp"

namespace crm::web {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string digitsOf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (isDigit(c)) out.push_back(c);
    }
    return out;
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// E.164 numbers are at most 15 digits; shorter than 8 is no phone anywhere.
constexpr std::size_t kMinInternational = 8;
constexpr std::size_t kMaxInternational = 15;

}  // namespace

std::optional<std::string> whatsappNumber(std::string_view phone, std::string_view countryCode) {
    const std::string_view written = trimmed(phone);
    std::string digits = digitsOf(written);
    const bool international = written.starts_with('+') || written.starts_with("00");
    if (international) {
        if (!written.starts_with('+')) digits.erase(0, 2);
        if (digits.size() < kMinInternational || digits.size() > kMaxInternational) {
            return std::nullopt;
        }
        return digits;
    }
    if (digits.size() != 10 && digits.size() != 11) return std::nullopt;
    const std::string code = digitsOf(countryCode);
    if (code.empty()) return std::nullopt;
    return code + digits;
}

std::string whatsappLink(std::string_view number, std::string_view message) {
    return "https://wa.me/" + escapeQueryValue(number) + "?text=" + escapeQueryValue(message);
}

}  // namespace crm::web
