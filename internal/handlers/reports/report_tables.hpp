#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/calendar/report_period.hpp"
#include "internal/db/report_store.hpp"
#include "internal/i18n/language.hpp"

namespace crm::handlers {

// A cell of a report table: a text, a whole number or a sum in cents. A
// customer's name carries their id, which the page links to their history;
// a phone of the "still owed" table carries the WhatsApp link, when one can
// be made of it.
struct ReportCell {
    enum class Kind { Text, Number, Cents };
    Kind kind = Kind::Text;
    std::string text;
    std::int64_t value = 0;
    std::int64_t customerID = 0;
    std::string link;
    // On a row's first cell: the page marks the row (a "still owed" payment
    // dated in the period).
    bool marksRow = false;
};

// One table of the report, as the page shows it and its CSV holds it.
struct ReportTable {
    std::string_view slug;  // the CSV's name: /export/report-SLUG.csv
    std::string_view title;
    std::vector<std::string_view> headings;
    std::vector<std::vector<ReportCell>> rows;
};

// The appointment statuses listed first, in this order, whether or not any
// appointment holds them; other words follow as stored.
inline constexpr std::string_view kKnownStatuses[] = {"pending", "confirmed", "done", "no-show",
                                                      "cancelled"};

// The report's tables in page order: money received per day or month (every
// day or month of the period, empty ones as 0), by payment method, by service,
// by client, still owed (everything unpaid up to the period's end, the rows
// dated in the period marked), appointments by status, new customers, the
// ten who paid most and the customers to bring back.
// The "still owed" phones link to a WhatsApp chat, national numbers dialled
// with `countryCode`, the message in `messageLanguage`. Titles, headings,
// statuses and days are in `language` (the exports' CSV files in English,
// with days as YYYY-MM-DD).
// A "still owed" message ends with the PIX code `pixCodes` holds for its
// payment, by payment id, where it holds one.
std::vector<ReportTable> reportTables(
    const db::Report& report, const Period& period, bool byDay, std::string_view countryCode,
    i18n::Language language, i18n::Language messageLanguage,
    const std::map<std::int64_t, std::string>* pixCodes = nullptr);

// The table of that slug among `tables`, or null.
const ReportTable* findTable(const std::vector<ReportTable>& tables, std::string_view slug);

// The sum of a cents column.
std::int64_t columnCents(const ReportTable& table, std::size_t column);

}  // namespace crm::handlers
