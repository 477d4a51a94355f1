#include "internal/handlers/reports/report_tables.hpp"

#include <algorithm>
#include <map>

#include "internal/calendar/local_time.hpp"
#include "internal/handlers/regulars/pix_code.hpp"
#include "internal/i18n/format.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/web/cents.hpp"
#include "internal/web/whatsapp.hpp"

namespace crm::handlers {
namespace {

using Cell = ReportCell;
using Kind = ReportCell::Kind;

Cell make(Kind kind, std::string text, std::int64_t value, std::int64_t customerID) {
    Cell cell;
    cell.kind = kind;
    cell.text = std::move(text);
    cell.value = value;
    cell.customerID = customerID;
    return cell;
}
Cell text(std::string value) { return make(Kind::Text, std::move(value), 0, 0); }
Cell number(std::int64_t value) { return make(Kind::Number, {}, value, 0); }
Cell cents(std::int64_t value) { return make(Kind::Cents, {}, value, 0); }
Cell customer(std::string name, std::int64_t id) {
    return make(Kind::Text, std::move(name), 0, id);
}

// Every day (or month) of the period in order, those without payments as 0.
// A stored day (YYYY-MM-DD) or month (YYYY-MM) as `language` writes it; other
// text as it is.
std::string dayLabel(std::string label, i18n::Language language) {
    if (language == i18n::Language::En) return label;
    if (label.size() == 7) {
        if (const auto day = parseIsoDate(label + "-01")) {
            return i18n::formatDate(language, *day).substr(3);
        }
        return label;
    }
    const auto day = parseIsoDate(label);
    return day ? i18n::formatDate(language, *day) : label;
}

std::vector<std::vector<Cell>> receivedRows(const std::vector<db::Amount>& received,
                                            const Period& period, bool byDay,
                                            i18n::Language language) {
    std::map<std::string, const db::Amount*> found;
    for (const db::Amount& a : received) found.emplace(a.label, &a);
    std::vector<std::vector<Cell>> rows;
    using namespace std::chrono;
    const auto add = [&](std::string label) {
        const auto it = found.find(label);
        const std::int64_t count = it == found.end() ? 0 : it->second->count;
        const std::int64_t sum = it == found.end() ? 0 : it->second->cents;
        rows.push_back({text(dayLabel(std::move(label), language)), number(count), cents(sum)});
    };
    if (byDay) {
        for (sys_days d = sys_days(period.from); d <= sys_days(period.to); d += days{1}) {
            add(formatDate(year_month_day{d}));
        }
    } else {
        for (year_month m = period.from.year() / period.from.month();
             m <= period.to.year() / period.to.month(); m += months{1}) {
            add(formatDate(m / 1).substr(0, 7));
        }
    }
    return rows;
}

// `renamed` gives the label the storage writes for payments of no record
// of the kind ("No appointment") in the page's words.
std::vector<std::vector<Cell>> amountRows(
    const std::vector<db::Amount>& amounts, std::string_view unnamed,
    std::pair<std::string_view, std::string_view> renamed = {}) {
    std::vector<std::vector<Cell>> rows;
    for (const db::Amount& a : amounts) {
        std::string label = a.label.empty() ? std::string(unnamed) : a.label;
        if (!renamed.first.empty() && label == renamed.first) label = renamed.second;
        rows.push_back({text(std::move(label)), number(a.count), cents(a.cents)});
    }
    return rows;
}

// The reminder a "still owed" row's WhatsApp link opens with, in the
// language of the account's messages.
std::string owedMessage(const db::Owed& o, i18n::Language language) {
    const std::string first = o.customer.substr(0, o.customer.find(' '));
    const auto day = parseIsoDate(o.day);
    const bool english = language == i18n::Language::En;
    const std::string amount =
        english ? web::formatCents(o.cents) : "R$ " + web::formatCents(o.cents, ',');
    const std::string date = day ? brazilianDate(*day) : o.day;
    return i18n::messages(language).format(
        "report.owed_message",
        {{"first_name", first}, {"amount", amount}, {"date", date}, {"business", o.client}});
}

std::vector<std::vector<Cell>> statusRows(const std::vector<db::StatusCount>& statuses,
                                          i18n::Language language) {
    const i18n::Messages& t = i18n::messages(language);
    std::vector<std::vector<Cell>> rows;
    for (const std::string_view known : kKnownStatuses) {
        const auto it = std::find_if(statuses.begin(), statuses.end(),
                                     [&](const db::StatusCount& s) { return s.status == known; });
        rows.push_back({text(std::string(t("status." + std::string(known)))),
                        number(it == statuses.end() ? 0 : it->count)});
    }
    for (const db::StatusCount& s : statuses) {
        if (std::find(std::begin(kKnownStatuses), std::end(kKnownStatuses), s.status) !=
            std::end(kKnownStatuses)) {
            continue;
        }
        rows.push_back({text(s.status), number(s.count)});
    }
    return rows;
}

}  // namespace

std::vector<ReportTable> reportTables(const db::Report& report, const Period& period, bool byDay,
                                      std::string_view countryCode, i18n::Language language,
                                      i18n::Language messageLanguage,
                                      const std::map<std::int64_t, std::string>* pixCodes) {
    const i18n::Messages& t = i18n::messages(language);
    std::vector<ReportTable> tables;
    tables.push_back(
        {"received",
         t("table.received"),
         {t(byDay ? "column.day" : "column.month"), t("column.payments"), t("column.amount")},
         receivedRows(report.received, period, byDay, language)});
    tables.push_back({"by-method",
                      t("table.by_method"),
                      {t("column.method"), t("column.payments"), t("column.amount")},
                      amountRows(report.byMethod, t("column.not_given"))});
    tables.push_back({"by-service",
                      t("table.by_service"),
                      {t("column.service"), t("column.payments"), t("column.amount")},
                      amountRows(report.byService, t("column.unnamed_service"),
                                 {"No appointment", t("column.no_appointment")})});
    tables.push_back({"by-client",
                      t("table.by_client"),
                      {t("column.business"), t("column.payments"), t("column.amount")},
                      amountRows(report.byClient, t("column.unnamed_business"))});

    ReportTable owed{"owed",
                     t("table.owed"),
                     {t("column.date"), t("column.customer"), t("column.phone"),
                      t("column.business"), t("column.amount")},
                     {}};
    for (const db::Owed& o : report.owed) {
        Cell phone = text(o.phone);
        if (const auto number = web::whatsappNumber(o.phone, countryCode)) {
            std::string message = owedMessage(o, messageLanguage);
            if (pixCodes) {
                if (const auto code = pixCodes->find(o.paymentID); code != pixCodes->end()) {
                    message += " " + codeLine(messageLanguage, code->second);
                }
            }
            phone.link = web::whatsappLink(*number, message);
        }
        Cell day = text(dayLabel(o.day, language));
        day.marksRow = o.inPeriod;
        owed.rows.push_back({std::move(day), customer(o.customer, o.customerID), std::move(phone),
                             text(o.client), cents(o.cents)});
    }
    tables.push_back(std::move(owed));

    tables.push_back({"appointments",
                      t("table.appointments"),
                      {t("column.status"), t("column.appointments")},
                      statusRows(report.statuses, language)});

    ReportTable joined{
        "new-customers",
        t("table.new_customers"),
        {t("column.joined"), t("column.customer"), t("column.phone"), t("column.business")},
        {}};
    for (const db::CustomerLine& c : report.newCustomers) {
        joined.rows.push_back({text(dayLabel(c.day, language)), customer(c.name, c.customerID),
                               text(c.phone), text(c.client)});
    }
    tables.push_back(std::move(joined));

    ReportTable top{
        "top-customers",
        t("table.top_customers"),
        {t("column.customer"), t("column.business"), t("column.payments"), t("column.amount")},
        {}};
    for (const db::CustomerLine& c : report.topCustomers) {
        top.rows.push_back(
            {customer(c.name, c.customerID), text(c.client), number(c.count), cents(c.cents)});
    }
    tables.push_back(std::move(top));

    ReportTable lapsed{"bring-back",
                       t("table.bring_back"),
                       {t("column.last_appointment"), t("column.customer"), t("column.phone"),
                        t("column.business")},
                       {}};
    for (const db::CustomerLine& c : report.lapsed) {
        lapsed.rows.push_back({text(dayLabel(c.day, language)), customer(c.name, c.customerID),
                               text(c.phone), text(c.client)});
    }
    tables.push_back(std::move(lapsed));
    return tables;
}

const ReportTable* findTable(const std::vector<ReportTable>& tables, std::string_view slug) {
    for (const ReportTable& t : tables) {
        if (t.slug == slug) return &t;
    }
    return nullptr;
}

std::int64_t columnCents(const ReportTable& table, std::size_t column) {
    std::int64_t sum = 0;
    for (const auto& row : table.rows) sum += row.at(column).value;
    return sum;
}

}  // namespace crm::handlers
