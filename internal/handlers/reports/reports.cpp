#include "internal/handlers/reports/reports.hpp"

#include <algorithm>
#include <map>

#include "internal/calendar/account_settings.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/regulars/report_extras.hpp"
#include "internal/handlers/reports/bar_chart.hpp"
#include "internal/i18n/format.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/message.hpp"
#include "internal/templates/page.hpp"
#include "internal/web/cents.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

// The query that the page's links repeat: the period and the business.
std::string periodQuery(const LoadedReport& loaded) {
    std::string q =
        "from=" + formatDate(loaded.period.from) + "&to=" + formatDate(loaded.period.to);
    if (loaded.clientID > 0) q += "&client_id=" + std::to_string(loaded.clientID);
    return q;
}

void writeCell(HtmlWriter& page, const i18n::Messages& t, const ReportCell& cell) {
    switch (cell.kind) {
        case ReportCell::Kind::Number:
            page << "<td class=\"num\">" << Number(cell.value) << "</td>";
            return;
        case ReportCell::Kind::Cents:
            page << "<td class=\"num\">" << Text(i18n::formatMoney(t.language(), cell.value))
                 << "</td>";
            return;
        case ReportCell::Kind::Text:
            break;
    }
    page << "<td>";
    if (cell.customerID > 0) {
        page << "<a href=\"/customers/" << Number(cell.customerID) << "/history\">"
             << Text(cell.text) << "</a>";
    } else {
        page << Text(cell.text);
    }
    if (!cell.link.empty()) {
        page << " <a href=\"" << Text(cell.link) << "\" target=\"_blank\" rel=\"noopener\">"
             << Text(t("report.whatsapp")) << "</a>";
    }
    page << "</td>";
}

void writeTable(HtmlWriter& page, const i18n::Messages& t, const ReportTable& table,
                const std::string& query) {
    page << "<div class=\"scroll\"><table id=\"table-" << Text(table.slug) << "\"><thead><tr>";
    for (std::size_t i = 0; i < table.headings.size(); ++i) {
        const bool numeric =
            !table.rows.empty() && table.rows.front().at(i).kind != ReportCell::Kind::Text;
        page << (numeric ? web::Markup("<th class=\"num\">") : web::Markup("<th>"))
             << Text(table.headings[i]) << "</th>";
    }
    page << "</tr></thead>\n<tbody>\n";
    for (const auto& row : table.rows) {
        const bool marked = !row.empty() && row.front().marksRow;
        page << (marked ? web::Markup("<tr class=\"in-period\">") : web::Markup("<tr>"));
        for (const ReportCell& cell : row) writeCell(page, t, cell);
        page << "</tr>\n";
    }
    if (table.rows.empty()) {
        page << "<tr><td colspan=\"" << Number(static_cast<std::int64_t>(table.headings.size()))
             << "\" class=\"muted\">" << Text(t("report.none")) << "</td></tr>\n";
    }
    page << "</tbody></table></div>\n<p class=\"csv\"><a href=\"/export/report-" << Text(table.slug)
         << ".csv?" << Text(query) << "\" download>" << Text(t("report.csv"))
         << "</a> <a href=\"/export/report-" << Text(table.slug) << ".csv?" << Text(query)
         << "&amp;sep=semicolon\" download>" << Text(t("report.csv_semicolons")) << "</a></p>\n";
}

// "12.5%" ("12,5%" in Portuguese): the share in tenths of a percent,
// rounded.
std::string percent(i18n::Language language, std::int64_t part, std::int64_t whole) {
    const std::string point = language == i18n::Language::En ? "." : ",";
    if (whole <= 0) return "0" + point + "0%";
    const std::int64_t tenths = (part * 1000 + whole / 2) / whole;
    return std::to_string(tenths / 10) + point + std::to_string(tenths % 10) + "%";
}

// A period's day as the page's language writes it.
std::string dayText(i18n::Language language, std::chrono::year_month_day day) {
    if (language == i18n::Language::En) return formatDate(day);
    return i18n::formatDate(language,
                            date::year_month_day{date::year{static_cast<int>(day.year())},
                                                 date::month{static_cast<unsigned>(day.month())},
                                                 date::day{static_cast<unsigned>(day.day())}});
}

HtmlWriter strong(std::string_view text) {
    HtmlWriter out(64);
    out << "<strong>" << Text(text) << "</strong>";
    return out;
}

void writeFilters(HtmlWriter& page, const i18n::Messages& t, const LoadedReport& loaded,
                  const std::vector<db::Client>& clients) {
    page << "<form method=\"get\" action=\"/reports\" class=\"filters\">\n<label>"
         << Text(t("report.from")) << " <input type=\"date\" name=\"from\" value=\""
         << Text(formatDate(loaded.period.from)) << "\" required></label>\n<label>"
         << Text(t("report.to")) << " <input type=\"date\" name=\"to\" value=\""
         << Text(formatDate(loaded.period.to)) << "\" required></label>\n<label>"
         << Text(t("report.business")) << " <select name=\"client_id\"><option value=\"\">"
         << Text(t("report.all")) << "</option>";
    for (const db::Client& c : clients) {
        page << "<option value=\"" << Number(c.ClientID) << "\"";
        if (c.ClientID == loaded.clientID) page << " selected";
        page << ">" << Text(c.Name) << "</option>";
    }
    page << "</select></label>\n<button type=\"submit\">" << Text(t("report.show"))
         << "</button>\n</form>\n";
}

// Everything unpaid up to the period's end, a window of rows at a time;
// the rows dated in the period are marked (in bold).
void writeOwed(HtmlWriter& page, const i18n::Messages& t, const LoadedReport& loaded,
               const std::string& query) {
    const i18n::Language language = t.language();
    const db::OwedTotals& all = loaded.report.owedTotals;
    page << "<section id=\"owed\">\n<h2>" << Text(t("report.owed")) << "</h2>\n<p>";
    const HtmlWriter owedSum = strong(i18n::formatMoney(language, all.cents));
    templates::writeMessage(page, t.count("report.owed_summary", all.count),
                            {{"amount", &owedSum}});
    if (all.inPeriod != all.count) {
        const HtmlWriter inPeriodSum = strong(i18n::formatMoney(language, all.inPeriodCents));
        page << " ";
        templates::writeMessage(
            page, t.format("report.owed_in_period", {{"n", std::to_string(all.inPeriod)}}),
            {{"amount", &inPeriodSum}});
    }
    page << "</p>\n";
    const ReportTable& owed = *findTable(loaded.tables, "owed");
    writeTable(page, t, owed, query);
    const std::int64_t first = loaded.owedOffset;
    const std::int64_t shown = static_cast<std::int64_t>(owed.rows.size());
    if (first == 0 && shown == all.count) return page << "</section>\n", void();
    page << "<p>";
    if (shown > 0) {
        page << Text(t.format("report.owed_rows", {{"first", std::to_string(first + 1)},
                                                   {"last", std::to_string(first + shown)},
                                                   {"count", std::to_string(all.count)}}));
    }
    if (first > 0) {
        page << " <a href=\"/reports?" << Text(query)
             << "&amp;owed_offset=" << Number(std::max<std::int64_t>(0, first - kOwedRows))
             << "#owed\">" << Text(t("report.earlier")) << "</a>";
    }
    if (first + shown < all.count) {
        page << " <a href=\"/reports?" << Text(query)
             << "&amp;owed_offset=" << Number(first + shown) << "#owed\">"
             << Text(t("report.later")) << "</a>";
    }
    page << "</p>\n</section>\n";
}

void writeReport(HtmlWriter& page, const i18n::Messages& t, const LoadedReport& loaded) {
    const i18n::Language language = t.language();
    const std::string query = periodQuery(loaded);
    const auto& tables = loaded.tables;
    const ReportTable& received = *findTable(tables, "received");
    std::int64_t payments = 0;
    for (const auto& row : received.rows) payments += row.at(1).value;
    const std::string from = dayText(language, loaded.period.from);
    const std::string to = dayText(language, loaded.period.to);

    page << "<section id=\"received\">\n<h2>" << Text(t("report.received")) << "</h2>\n<p>";
    const HtmlWriter receivedSum = strong(i18n::formatMoney(language, columnCents(received, 2)));
    templates::writeMessage(
        page, t.count("report.received_summary", payments, {{"from", from}, {"to", to}}),
        {{"amount", &receivedSum}});
    page << "</p>\n";
    const std::string chartTitle =
        t.format(loaded.byDay ? "report.chart_per_day" : "report.chart_per_month",
                 {{"from", from}, {"to", to}});
    writeColumnChart(page, language, chartTitle, received, 2);
    writeTable(page, t, received, query);
    const std::pair<std::string_view, std::string_view> kinds[] = {
        {"by-method", "report.chart_by_method"},
        {"by-service", "report.chart_by_service"},
        {"by-client", "report.chart_by_client"},
    };
    for (const auto& [slug, title] : kinds) {
        const ReportTable& table = *findTable(tables, slug);
        page << "<h3>" << Text(table.title) << "</h3>\n";
        if (!table.rows.empty()) writeBarChart(page, language, t(title), table, 2);
        writeTable(page, t, table, query);
    }
    page << "</section>\n";

    writeOwed(page, t, loaded, query);

    const ReportTable& statuses = *findTable(tables, "appointments");
    std::int64_t all = 0;
    std::int64_t noShows = 0;
    for (const db::StatusCount& s : loaded.report.statuses) {
        all += s.count;
        if (s.status == "no-show") noShows = s.count;
    }
    page << "<section id=\"appointments\">\n<h2>" << Text(t("report.appointments")) << "</h2>\n<p>";
    const HtmlWriter rate = strong(percent(language, noShows, all));
    templates::writeMessage(
        page, t.count("report.appointments_summary", all, {{"no_shows", std::to_string(noShows)}}),
        {{"rate", &rate}});
    page << "</p>\n";
    writeTable(page, t, statuses, query);
    page << "</section>\n";

    page << "<section id=\"customers\">\n<h2>" << Text(t("report.customers")) << "</h2>\n";
    for (const std::string_view slug : {"new-customers", "top-customers", "bring-back"}) {
        const ReportTable& table = *findTable(tables, slug);
        page << "<h3>" << Text(table.title) << "</h3>\n";
        if (slug == "bring-back") {
            const std::int64_t count = loaded.report.lapsedCount;
            const auto shown = static_cast<std::int64_t>(table.rows.size());
            page << "<p class=\"muted\">"
                 << Text(t.format(count > shown ? "report.lapsed_some" : "report.lapsed",
                                  {{"days", std::to_string(kLapsedDays)},
                                   {"to", to},
                                   {"count", std::to_string(count)},
                                   {"shown", std::to_string(shown)}}))
                 << "</p>\n";
        }
        writeTable(page, t, table, query);
    }
    page << "</section>\n";
}

}  // namespace

std::optional<LoadedReport> loadReport(App& app, web::ResponseWriter& w, const web::Request& r,
                                       std::int64_t accountID, std::int64_t owedLimit,
                                       ReportFor use) {
    // The account's own calendar: its month, its days' bounds.
    const auto settings = loadAccountSettings(app.store->settings(), accountID);
    if (!settings) {
        respondStorageError(w, 500, settings.error());
        return std::nullopt;
    }
    const std::string& zone = settings->timeZone;
    // A CSV file keeps English headings and YYYY-MM-DD days in any language.
    const i18n::Language language =
        use == ReportFor::Page ? settings->language : i18n::Language::En;
    const auto period = readPeriod(r, todayIn(zone, app.now()), settings->language);
    if (!period) {
        web::error(w, 400, period.error().text);
        return std::nullopt;
    }
    LoadedReport loaded;
    loaded.period = *period;
    loaded.byDay = periodDays(loaded.period) <= kMaxDailyBars;
    loaded.clientID = queryFilter(r, "client_id");
    loaded.owedOffset = owedLimit < 0 ? 0 : queryFilter(r, "owed_offset");
    if (loaded.owedOffset < 0) loaded.owedOffset = 0;

    using namespace std::chrono;
    const db::ReportQuery query{
        .accountID = accountID,
        .clientID = loaded.clientID,
        .from = formatDate(loaded.period.from),
        .to = formatDate(loaded.period.to),
        .byDay = loaded.byDay,
        .fromTime = startOfDayIn(zone, loaded.period.from),
        .toTime = startOfDayIn(zone, year_month_day{sys_days(loaded.period.to) + days{1}}),
        .lapsedBefore = formatDate(year_month_day{sys_days(loaded.period.to) - days{kLapsedDays}}),
        .owedOffset = loaded.owedOffset,
        .owedLimit = owedLimit,
    };
    auto report = app.store->reports().report(query);
    if (!report) {
        respondStorageError(w, 500, report.error());
        return std::nullopt;
    }
    loaded.report = std::move(*report);
    loaded.language = language;
    // The page's "still owed" messages carry each payment's PIX code.
    std::map<std::int64_t, std::string> codes;
    if (use == ReportFor::Page) {
        auto found = owedPixCodes(app, accountID, loaded.clientID);
        if (!found) {
            respondStorageError(w, 500, found.error());
            return std::nullopt;
        }
        codes = std::move(*found);
    }
    loaded.tables = reportTables(loaded.report, loaded.period, loaded.byDay, settings->countryCode,
                                 language, settings->messageLanguage, &codes);
    return loaded;
}

void ShowReports(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto loaded = loadReport(app, w, r, *auth, kOwedRows, ReportFor::Page);
    if (!loaded) return;
    const i18n::Messages& t = i18n::messages(loaded->language);
    const auto clients = app.store->records<db::Client>().list({.accountID = *auth}, {});
    if (!clients) return respondStorageError(w, 500, clients.error());

    HtmlWriter body(64 * 1024);
    writeFilters(body, t, *loaded, *clients);
    writeReport(body, t, *loaded);
    if (const auto err =
            writePackagePeriod(app, body, t, *auth, loaded->clientID,
                               formatDate(loaded->period.from), formatDate(loaded->period.to))) {
        return respondStorageError(w, 500, *err);
    }
    w.header().set(web::http::field::content_type, web::kHtmlType);
    w.writeOwned(
        templates::page(loaded->language, t("report.title"), templates::Section::Reports, body));
}

}  // namespace crm::handlers
