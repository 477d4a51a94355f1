#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "internal/app/app.hpp"
#include "internal/calendar/report_period.hpp"
#include "internal/db/report_store.hpp"
#include "internal/handlers/reports/report_tables.hpp"

namespace crm::handlers {

// The "still owed" rows the page shows at once; the others are a link away
// ("owed_offset"), and the CSV holds them all.
inline constexpr std::int64_t kOwedRows = 100;

// A report as the request asks for it.
struct LoadedReport {
    i18n::Language language = i18n::Language::En;  // of the tables' texts
    Period period;
    bool byDay = true;
    std::int64_t clientID = 0;
    std::int64_t owedOffset = 0;
    db::Report report;
    std::vector<ReportTable> tables;
};

// The report of the request's period ("from", "to") and business
// ("client_id") for the account, with `owedLimit` "still owed" rows (negative:
// every one) from the request's "owed_offset"; nothing once the request has
// been answered with 400 (a refused period) or 500 (the storage's error).
// Its tables speak the account's language for the page, English for a CSV
// file.
enum class ReportFor { Page, File };
std::optional<LoadedReport> loadReport(App& app, web::ResponseWriter& w, const web::Request& r,
                                       std::int64_t accountID, std::int64_t owedLimit,
                                       ReportFor use);

// GET /reports.
void ShowReports(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
