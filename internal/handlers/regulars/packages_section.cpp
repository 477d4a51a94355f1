#include "internal/handlers/regulars/packages_section.hpp"

#include "internal/calendar/local_time.hpp"
#include "internal/i18n/format.hpp"
#include "internal/templates/styles.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

void writePackage(HtmlWriter& out, const i18n::Messages& t, const db::Package& p,
                  std::string_view today) {
    const std::int64_t left = p.sessions - p.used;
    const bool expired = !p.expires.empty() && p.expires < today;
    out << "<li id=\"package-" << Number(p.packageID) << "\" data-left=\"" << Number(left)
        << "\"><strong class=\"service\">"
        << Text(p.serviceName.empty() ? t("package.service_removed") : p.serviceName)
        << "</strong> · <span class=\"sessions\">"
        << Text(t.format("package.used_left", {{"used", std::to_string(p.used)},
                                               {"sessions", std::to_string(p.sessions)},
                                               {"left", std::to_string(left)}}))
        << "</span> · " << Text(i18n::formatMoney(t.language(), p.priceCents)) << " · ";
    out << (p.paid ? web::Markup("<span class=\"paid\">") : web::Markup("<span class=\"unpaid\">"))
        << Text(t(p.paid ? "package.paid" : "package.owed")) << "</span>";
    if (!p.paid && p.paymentID > 0) {
        out << " <a href=\"/payments/" << Number(p.paymentID) << "/pix\">" << Text(t("package.pix"))
            << "</a>";
    }
    if (const auto sold = parseIsoDate(p.soldOn)) {
        out << "<br><span class=\"muted\">"
            << Text(t.format("package.sold_on", {{"date", i18n::formatDate(t.language(), *sold)}}));
        if (const auto expires = parseIsoDate(p.expires)) {
            out << " · "
                << Text(t.format(expired ? "package.expired" : "package.expires",
                                 {{"date", i18n::formatDate(t.language(), *expires)}}));
        }
        out << "</span>";
    }
    out << "</li>\n";
}

}  // namespace

void writePackages(HtmlWriter& out, const i18n::Messages& t, std::int64_t customerID,
                   const std::vector<db::Package>& packages,
                   const std::vector<db::PackageService>& services, std::string_view today,
                   const PackageForm* typed) {
    out << "<section id=\"packages\">\n<h2>" << Text(t("package.title")) << "</h2>\n";
    if (packages.empty()) {
        out << "<p class=\"muted\">" << Text(t("package.none")) << "</p>\n";
    } else {
        out << "<ul class=\"packages\">\n";
        for (const db::Package& p : packages) writePackage(out, t, p, today);
        out << "</ul>\n";
    }
    const PackageForm empty;
    const PackageForm& f = typed ? *typed : empty;
    out << "<h3>" << Text(t("package.sell")) << "</h3>\n";
    if (services.empty()) {
        out << "<p class=\"muted\">" << Text(t("package.no_services")) << "</p>\n</section>\n";
        return;
    }
    out << "<form method=\"post\" action=\"/people/" << Number(customerID)
        << "/packages\" class=\"stack\">\n";
    std::vector<std::string> values;
    std::vector<std::string> captions;
    for (const db::PackageService& s : services) {
        values.push_back(std::to_string(s.serviceID));
        captions.push_back(s.name);
    }
    std::vector<templates::Option> options{{"", t("package.choose_service")}};
    for (std::size_t i = 0; i < services.size(); ++i) options.push_back({values[i], captions[i]});
    templates::writeSelectField(out,
                                {.name = "service_id",
                                 .label = t("package.service"),
                                 .value = f.serviceID,
                                 .error = f.refusals.of("service_id"),
                                 .attributes = " required"},
                                options);
    templates::writeInputField(out, {.name = "sessions",
                                     .label = t("package.sessions"),
                                     .value = f.sessions,
                                     .error = f.refusals.of("sessions"),
                                     .lead = " type=\"number\"",
                                     .attributes = " required min=\"1\" max=\"100\""});
    templates::writeInputField(out, {.name = "price",
                                     .label = t("package.price"),
                                     .value = f.price,
                                     .error = f.refusals.of("price"),
                                     .lead = " type=\"text\"",
                                     .attributes = " required inputmode=\"decimal\""});
    templates::writeInputField(out, {.name = "expires",
                                     .label = t("package.expires_label"),
                                     .value = f.expires,
                                     .error = f.refusals.of("expires"),
                                     .lead = " type=\"date\""});
    out << "<label class=\"choice\"><input type=\"checkbox\" name=\"has_paid\" value=\"1\""
        << (f.hasPaid ? web::Markup(" checked") : web::Markup("")) << "> "
        << Text(t("package.has_paid")) << "</label>\n<button type=\"submit\">"
        << Text(t("package.sell_button")) << "</button>\n</form>\n</section>\n";
}

db::Err writeCustomerPackages(App& app, web::HtmlWriter& out, std::int64_t accountID,
                              std::int64_t customerID, const AccountSettings& settings) {
    constexpr std::int64_t kMaxServices = 500;
    const auto services = app.store->packages().servicesFor(accountID, customerID, kMaxServices);
    if (!services) return services.error();
    const auto packages = app.store->packages().ofCustomer(accountID, customerID);
    if (!packages) return packages.error();
    out << templates::kRegularsStyle;
    writePackages(out, i18n::messages(settings.language), customerID, *packages, *services,
                  isoDate(dateIn(settings.timeZone, app.now())), nullptr);
    return std::nullopt;
}

}  // namespace crm::handlers
