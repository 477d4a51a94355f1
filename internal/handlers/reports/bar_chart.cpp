#include "internal/handlers/reports/bar_chart.hpp"

#include <algorithm>

#include "internal/i18n/format.hpp"

namespace crm::handlers {
namespace {

using web::Number;
using web::Text;

// Drawn in units of about a CSS pixel on a phone, so that its 12-unit text
// stays readable there; on a wide screen it grows to at most 32rem.
constexpr std::int64_t kWidth = 400;
constexpr std::int64_t kColumnHeight = 180;
constexpr std::int64_t kAxis = 20;  // room under the columns for the first and last label
constexpr std::int64_t kRowHeight = 34;

std::int64_t largest(const ReportTable& table, std::size_t column) {
    std::int64_t most = 0;
    for (const auto& row : table.rows) most = std::max(most, row.at(column).value);
    return most;
}

// `value` of `most` as a length of `full`, at least 1 when above zero.
std::int64_t scaled(std::int64_t value, std::int64_t most, std::int64_t full) {
    if (value <= 0 || most <= 0) return 0;
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<long double>(value) *
                                                               static_cast<long double>(full) /
                                                               static_cast<long double>(most)));
}

void openSvg(web::HtmlWriter& page, std::string_view title, std::int64_t height) {
    page << "<svg class=\"chart\" role=\"img\" style=\"width:100%;max-width:32rem\" "
            "viewBox=\"0 0 "
         << Number(kWidth) << " " << Number(height)
         << "\" preserveAspectRatio=\"xMinYMin meet\"><title>" << Text(title) << "</title>\n";
}

}  // namespace

void writeColumnChart(web::HtmlWriter& page, i18n::Language language, std::string_view title,
                      const ReportTable& table, std::size_t valueColumn) {
    const std::int64_t most = largest(table, valueColumn);
    const auto n = static_cast<std::int64_t>(std::max<std::size_t>(table.rows.size(), 1));
    const std::int64_t step = kWidth / n;
    const std::int64_t bar = std::max<std::int64_t>(1, step * 4 / 5);
    openSvg(page, title, kColumnHeight + kAxis);
    page << "<line x1=\"0\" y1=\"" << Number(kColumnHeight) << "\" x2=\"" << Number(kWidth)
         << "\" y2=\"" << Number(kColumnHeight) << "\" stroke=\"#999\"/>\n";
    std::int64_t x = 0;
    for (const auto& row : table.rows) {
        const std::int64_t h = scaled(row.at(valueColumn).value, most, kColumnHeight - 16);
        page << "<rect x=\"" << Number(x + (step - bar) / 2) << "\" y=\""
             << Number(kColumnHeight - h) << "\" width=\"" << Number(bar) << "\" height=\""
             << Number(h) << "\" fill=\"#2f6fb0\"><title>" << Text(row.at(0).text) << ": "
             << Text(i18n::formatMoney(language, row.at(valueColumn).value)) << "</title></rect>\n";
        x += step;
    }
    page << "<text x=\"0\" y=\"12\" font-size=\"12\" fill=\"#444\">"
         << Text(i18n::formatMoney(language, most)) << "</text>\n";
    if (!table.rows.empty()) {
        page << "<text x=\"0\" y=\"" << Number(kColumnHeight + kAxis - 4)
             << "\" font-size=\"12\" fill=\"#444\">" << Text(table.rows.front().at(0).text)
             << "</text>\n<text x=\"" << Number(kWidth) << "\" y=\""
             << Number(kColumnHeight + kAxis - 4)
             << "\" font-size=\"12\" fill=\"#444\" text-anchor=\"end\">"
             << Text(table.rows.back().at(0).text) << "</text>\n";
    }
    page << "</svg>\n";
}

void writeBarChart(web::HtmlWriter& page, i18n::Language language, std::string_view title,
                   const ReportTable& table, std::size_t valueColumn) {
    const std::int64_t most = largest(table, valueColumn);
    const auto rows = static_cast<std::int64_t>(table.rows.size());
    openSvg(page, title, std::max<std::int64_t>(rows, 1) * kRowHeight);
    constexpr std::int64_t kBarRoom = kWidth - 110;  // the amount stands after the bar
    std::int64_t y = 0;
    for (const auto& row : table.rows) {
        const std::int64_t w = scaled(row.at(valueColumn).value, most, kBarRoom);
        const auto amount = i18n::formatMoney(language, row.at(valueColumn).value);
        page << "<text x=\"0\" y=\"" << Number(y + 12) << "\" font-size=\"12\" fill=\"#222\">"
             << Text(row.at(0).text) << "</text>\n<rect x=\"0\" y=\"" << Number(y + 16)
             << "\" width=\"" << Number(w) << "\" height=\"12\" fill=\"#2f6fb0\"><title>"
             << Text(row.at(0).text) << ": " << Text(amount) << "</title></rect>\n<text x=\""
             << Number(w + 6) << "\" y=\"" << Number(y + 27) << "\" font-size=\"12\" fill=\"#444\">"
             << Text(amount) << "</text>\n";
        y += kRowHeight;
    }
    page << "</svg>\n";
}

}  // namespace crm::handlers
