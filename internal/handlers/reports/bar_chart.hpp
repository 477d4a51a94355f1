#pragma once

#include <string_view>

#include "internal/handlers/reports/report_tables.hpp"
#include "internal/i18n/language.hpp"
#include "internal/web/html.hpp"

// Charts drawn on the server as inline SVG, their texts written through the
// HTML escaper (SVG inside HTML is parsed as HTML text): no script runs, and
// every chart carries a <title> naming what it shows. Each reads the label of
// its table's first column and the cents of `valueColumn`.
namespace crm::handlers {

// Vertical bars in the rows' order, for a run of days or months.
// Amounts are written in `language`.
void writeColumnChart(web::HtmlWriter& page, i18n::Language language, std::string_view title,
                      const ReportTable& table, std::size_t valueColumn);

// One horizontal bar a row, its label above it, for categories.
void writeBarChart(web::HtmlWriter& page, i18n::Language language, std::string_view title,
                   const ReportTable& table, std::size_t valueColumn);

}  // namespace crm::handlers
