#pragma once

#include <date/date.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/i18n/language.hpp"

// Money and dates as each language writes them.
namespace crm::i18n {

// A sum in whole cents: "R$ 1.234,56" in Portuguese; "1234.56" in English,
// as the record pages have always shown it.
std::string formatMoney(Language language, std::int64_t cents);

// An amount as a record holds it (a price, a payment): "R$ 35,50" in
// Portuguese (rounded to whole cents); "35.50" in English, rounded as
// printf's "%.2f", as the record pages have always shown it.
std::string formatAmount(Language language, double amount);

// A day: "18/12/2026" in Portuguese, "2026-12-18" in English.
std::string formatDate(Language language, date::year_month_day day);

// The weekday of `c_encoding` (0 Sunday to 6 Saturday) and month `month`
// (1 to 12) in words: "sexta-feira", "dezembro"; "Friday", "December".
std::string_view weekdayName(Language language, unsigned c_encoding);
std::string_view monthName(Language language, unsigned month);

// A day in words: "sexta-feira, 18 de dezembro de 2026",
// "Friday, 18 December 2026".
std::string dateInWords(Language language, date::year_month_day day);

// The most a money field may hold, in cents (a trillion): beyond it sums
// over many rows could no longer be held in whole cents.
inline constexpr std::int64_t kMaxMoneyCents = 100'000'000'000'000;

// A sum of money as an owner of `language` types it, in cents: digits with
// at most two decimals after a comma or a point, whichever the keyboard
// gave ("35,50", "35.5", "120"); thousands grouped by the other sign
// before decimals ("1.234,56", "1,234.56"), or by the language's own sign
// without them ("1.234" in Portuguese, "1,234" in English); an
// optional leading "R$" and "-"; spaces around. nullopt for anything else
// (three digits after the language's decimal sign among them) or beyond
// kMaxMoneyCents.
std::optional<std::int64_t> parseMoney(Language language, std::string_view text);

}  // namespace crm::i18n
