#include "internal/i18n/format.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

#include "internal/i18n/messages.hpp"

namespace crm::i18n {
namespace {

constexpr std::array<std::string_view, 7> kWeekdayKeys{
    "weekday.sunday",   "weekday.monday", "weekday.tuesday", "weekday.wednesday",
    "weekday.thursday", "weekday.friday", "weekday.saturday"};
constexpr std::array<std::string_view, 12> kMonthKeys{
    "month.january",   "month.february", "month.march",    "month.april",
    "month.may",       "month.june",     "month.july",     "month.august",
    "month.september", "month.october",  "month.november", "month.december"};

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Whole units written with `group` between thousands ("1.234.567") or
// with none; nullopt for anything else.
std::optional<std::string> wholeUnits(std::string_view text, char group) {
    if (text.find(group) == std::string_view::npos) {
        if (!allDigits(text)) return std::nullopt;
        return std::string(text);
    }
    std::string digits;
    const auto first = text.find(group);
    const std::string_view lead = text.substr(0, first);
    if (lead.empty() || lead.size() > 3 || !allDigits(lead)) return std::nullopt;
    digits += lead;
    text.remove_prefix(first);
    while (!text.empty()) {
        if (text.size() < 4 || text[0] != group || !allDigits(text.substr(1, 3))) {
            return std::nullopt;
        }
        digits += text.substr(1, 3);
        text.remove_prefix(4);
    }
    return digits;
}

}  // namespace

std::string formatMoney(Language language, std::int64_t cents) {
    const bool negative = cents < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(cents)
                                             : static_cast<std::uint64_t>(cents);
    const std::string units = std::to_string(magnitude / 100);
    const std::string decimals = fmt::format("{:02}", magnitude % 100);
    if (language == Language::En) {
        return (negative ? "-" : "") + units + "." + decimals;
    }
    std::string grouped;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i > 0 && (units.size() - i) % 3 == 0) grouped += '.';
        grouped += units[i];
    }
    return (negative ? "-R$ " : "R$ ") + grouped + "," + decimals;
}

std::string formatAmount(Language language, double amount) {
    if (language == Language::PtBR && std::isfinite(amount) &&
        std::fabs(amount) * 100 < static_cast<double>(kMaxMoneyCents)) {
        return formatMoney(language, std::llround(amount * 100));
    }
    // The largest double takes 309 digits before the point.
    char digits[400];
    const auto end =
        std::to_chars(std::begin(digits), std::end(digits), amount, std::chars_format::fixed, 2)
            .ptr;
    return std::string(digits, end);
}

std::string formatDate(Language language, date::year_month_day day) {
    const int y = static_cast<int>(day.year());
    const unsigned m = static_cast<unsigned>(day.month());
    const unsigned d = static_cast<unsigned>(day.day());
    if (language == Language::PtBR) return fmt::format("{:02}/{:02}/{:04}", d, m, y);
    return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

std::string_view weekdayName(Language language, unsigned c_encoding) {
    return messages(language)(kWeekdayKeys[c_encoding % 7]);
}

std::string_view monthName(Language language, unsigned month) {
    return messages(language)(kMonthKeys[(month + 11) % 12]);
}

std::string dateInWords(Language language, date::year_month_day day) {
    const unsigned weekday = date::weekday{date::sys_days{day}}.c_encoding();
    const std::string dayNumber = std::to_string(static_cast<unsigned>(day.day()));
    const std::string year = std::to_string(static_cast<int>(day.year()));
    return messages(language).format(
        "date.in_words", {{"weekday", weekdayName(language, weekday)},
                          {"day", dayNumber},
                          {"month", monthName(language, static_cast<unsigned>(day.month()))},
                          {"year", year}});
}

std::optional<std::int64_t> parseMoney(Language language, std::string_view text) {
    text = trim(text);
    if (text.starts_with("R$")) text = trim(text.substr(2));
    bool negative = false;
    if (text.starts_with('-')) {
        negative = true;
        text = trim(text.substr(1));
    }
    // The decimal sign is the last point or comma with one or two digits
    // after it; with three, it is the language's thousands sign or wrong.
    const char thousands = language == Language::PtBR ? '.' : ',';
    std::string_view whole = text;
    std::string_view decimals;
    char group = 0;
    const auto last = text.find_last_of(".,");
    if (last != std::string_view::npos) {
        const std::string_view after = text.substr(last + 1);
        if (after.size() == 1 || after.size() == 2) {
            if (!allDigits(after)) return std::nullopt;
            whole = text.substr(0, last);
            decimals = after;
            group = text[last] == ',' ? '.' : ',';
        } else {
            if (text[last] != thousands) return std::nullopt;
            group = thousands;
        }
    }
    const auto units = group == 0
                           ? (allDigits(whole) ? std::optional<std::string>(whole) : std::nullopt)
                           : wholeUnits(whole, group);
    if (!units || units->empty()) return std::nullopt;
    // More digits than a trillion has cannot be within the bound.
    if (units->size() > 13) return std::nullopt;
    std::int64_t cents = std::stoll(*units) * 100;
    if (!decimals.empty()) {
        cents += (decimals[0] - '0') * 10 + (decimals.size() == 2 ? decimals[1] - '0' : 0);
    }
    if (cents > kMaxMoneyCents) return std::nullopt;
    return negative ? -cents : cents;
}

}  // namespace crm::i18n
