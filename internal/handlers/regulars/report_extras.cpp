#include "internal/handlers/regulars/report_extras.hpp"

#include "internal/handlers/regulars/pix_code.hpp"
#include "internal/i18n/format.hpp"
#include "internal/templates/message.hpp"

namespace crm::handlers {

db::Result<std::map<std::int64_t, std::string>> owedPixCodes(App& app, std::int64_t accountID,
                                                             std::int64_t clientID) {
    const auto owed = app.store->pix().unpaidWithKey(accountID, clientID);
    if (!owed) return owed.error();
    std::map<std::int64_t, std::string> codes;
    for (const db::PixPayment& p : *owed) {
        if (auto code = paymentCode(p)) codes.emplace(p.paymentID, std::move(*code));
    }
    return codes;
}

db::Err writePackagePeriod(App& app, web::HtmlWriter& out, const i18n::Messages& t,
                           std::int64_t accountID, std::int64_t clientID, std::string_view from,
                           std::string_view to) {
    const auto period = app.store->packages().period(accountID, clientID, from, to);
    if (!period) return period.error();
    web::HtmlWriter sold(64);
    sold << "<strong class=\"packages-sold\">" << web::Number(period->sold) << "</strong>";
    web::HtmlWriter amount(64);
    amount << "<strong class=\"packages-amount\">"
           << web::Text(i18n::formatMoney(t.language(), period->soldCents)) << "</strong>";
    web::HtmlWriter used(64);
    used << "<strong class=\"sessions-used\">" << web::Number(period->sessionsUsed) << "</strong>";
    out << "<section id=\"packages\">\n<h2>" << web::Text(t("report_packages.title"))
        << "</h2>\n<p>";
    templates::writeMessage(out, t("report_packages.summary"),
                            {{"sold", &sold}, {"amount", &amount}, {"used", &used}});
    out << "</p>\n</section>\n";
    return std::nullopt;
}

}  // namespace crm::handlers
