#include "internal/handlers/regulars/sell_package.hpp"

#include <string>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/regulars/packages_section.hpp"
#include "internal/handlers/regulars/regulars_form.hpp"
#include "internal/i18n/format.hpp"
#include "internal/templates/page.hpp"
#include "internal/templates/styles.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

constexpr std::int64_t kMaxServices = 500;
constexpr std::int64_t kMaxSessions = 100;

// A count of sessions written in digits, 1 to 100; nullopt for anything else.
std::optional<std::int64_t> sessionCount(std::string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kMaxSessions) return std::nullopt;
    return n;
}

}  // namespace

std::string customerPackagesHref(std::int64_t customerID) {
    std::string href = "/people/";
    href += std::to_string(customerID);
    href += "#packages";
    return href;
}

void SellPackage(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const std::int64_t customerID = pathID(r);
    const auto services = app.store->packages().servicesFor(*auth, customerID, kMaxServices);
    if (!services) return respondMissing(w, services.error(), "Customer not found");

    const i18n::Messages& t = i18n::messages(settings->language);
    const std::string today = isoDate(dateIn(settings->timeZone, app.now()));
    PackageForm f;
    f.serviceID = r.formValue("service_id");
    f.sessions = r.formValue("sessions");
    f.price = r.formValue("price");
    f.expires = r.formValue("expires");
    f.hasPaid = r.formValue("has_paid") == "1" || r.formValue("has_paid") == "on";

    db::NewPackage sale;
    sale.customerID = customerID;
    sale.serviceID = parseInt64(f.serviceID);
    sale.hasPaid = f.hasPaid;
    sale.soldOn = today;
    sale.now = app.now();
    bool known = false;
    for (const db::PackageService& s : *services) known = known || s.serviceID == sale.serviceID;
    if (!known) f.refusals.refuse("service_id", std::string(t("package.error.service")));
    if (const auto n = sessionCount(f.sessions)) {
        sale.sessions = *n;
    } else {
        f.refusals.refuse("sessions", t.format("package.error.sessions", {{"max", "100"}}));
    }
    const auto cents = i18n::parseMoney(settings->language, f.price);
    if (!cents || *cents < 0) {
        f.refusals.refuse("price", std::string(t("package.error.price")));
    } else {
        sale.price = static_cast<double>(*cents) / 100.0;
    }
    if (!f.expires.empty()) {
        const auto expires = parseIsoDate(f.expires);
        if (!expires) {
            f.refusals.refuse("expires", std::string(t("package.error.expires")));
        } else if (f.expires < today) {
            f.refusals.refuse("expires", std::string(t("package.error.expired")));
        } else {
            sale.expires = f.expires;
        }
    }

    if (!f.refusals.any()) {
        const auto made = app.store->packages().sell(*auth, sale);
        if (made) return web::redirect(w, r, customerPackagesHref(customerID));
        if (made.error().text != db::kServiceOfAnotherClient) {
            return respondMissing(w, made.error(), "Customer not found");
        }
        // The service moved to another business meanwhile.
        f.refusals.refuse("service_id", std::string(t("package.error.service")));
    }
    const auto packages = app.store->packages().ofCustomer(*auth, customerID);
    if (!packages) return respondStorageError(w, 500, packages.error());
    web::HtmlWriter body;
    body << templates::kRegularsStyle;
    writeFormError(body, f.refusals.first());
    body << "<p><a href=\"" << web::Text(customerPackagesHref(customerID)) << "\">"
         << web::Text(t("package.back")) << "</a></p>\n";
    writePackages(body, t, customerID, *packages, *services, today, &f);
    sendDocument(
        w, 400,
        templates::page(settings->language, t("package.sell"), templates::Section::People, body));
}

}  // namespace crm::handlers
