#include "internal/handlers/agenda/booking_form.hpp"

#include <array>

#include "internal/calendar/local_time.hpp"
#include "internal/handlers/agenda/agenda_view.hpp"
#include "internal/handlers/common/person_pick.hpp"
#include "internal/handlers/common/status_name.hpp"
#include "internal/i18n/format.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/message.hpp"
#include "internal/templates/page.hpp"
#include "internal/templates/styles.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Text;

void writeClash(HtmlWriter& out, const i18n::Messages& t, const BookingForm& form,
                const std::vector<db::DayAppointment>& clashes) {
    const auto day = parseIsoDate(form.planDate);
    const std::string when = form.time + " " + (day ? brazilianDate(*day) : form.planDate);
    out << "<div class=\"notice clash\" role=\"alert\">\n<p>"
        << Text(t.count("booking.clash", static_cast<std::int64_t>(clashes.size()),
                        {{"when", when}}))
        << "</p>\n<ul>\n";
    for (const db::DayAppointment& c : clashes) {
        out << "<li>"
            << Text(t.format("booking.clash_line",
                             {{"time", c.time.empty() ? t("booking.clash_all_day")
                                                      : std::string_view(c.time)},
                              {"customer", c.customerName},
                              {"service", c.serviceName}}))
            << "</li>\n";
    }
    out << "</ul>\n</div>\n";
}

void writeCustomer(HtmlWriter& out, const i18n::Messages& t, const BookingForm& form,
                   const templates::Refusals& refusals) {
    out << "<fieldset class=\"customer\">\n<legend>" << Text(t("booking.customer"))
        << "</legend>\n";
    // The search answers the picks in place as she types.
    templates::writeInputField(
        out, {.name = "q",
              .label = t("booking.find"),
              .value = form.query,
              .lead = " type=\"search\"",
              .attributes = " autocomplete=\"off\" maxlength=\"100\" hx-get=\"/people?pick=1\" "
                            "hx-trigger=\"input changed delay:250ms, search\" "
                            "hx-target=\"#customer-picks\" aria-controls=\"customer-picks\""});
    out << "<div id=\"customer-picks\" class=\"picks\" aria-live=\"polite\">\n";
    if (form.picked) writePersonPick(out, *form.picked, true);
    out << "</div>\n";
    const templates::Field refused{.name = "customer_id", .error = refusals.of("customer_id")};
    templates::writeRefusal(out, refused);
    const bool typedNew = !form.newCustomerName.empty() || !form.newCustomerPhone.empty() ||
                          !refusals.of("new_customer_name").empty();
    out << "<details class=\"new-customer\"" << (typedNew ? web::Markup(" open") : web::Markup(""))
        << "><summary>" << Text(t("booking.new_customer")) << "</summary>\n";
    templates::writeInputField(out, {.name = "new_customer_name",
                                     .label = t("booking.new_name"),
                                     .value = form.newCustomerName,
                                     .error = refusals.of("new_customer_name"),
                                     .lead = " type=\"text\"",
                                     .attributes = " maxlength=\"200\" autocomplete=\"off\""});
    templates::writeInputField(out, {.name = "new_customer_phone",
                                     .label = t("booking.new_phone"),
                                     .value = form.newCustomerPhone,
                                     .error = refusals.of("new_customer_phone"),
                                     .lead = " type=\"tel\"",
                                     .attributes = " maxlength=\"40\" autocomplete=\"off\""});
    out << "</details>\n</fieldset>\n";
}

}  // namespace

std::string bookingPage(const AccountSettings& settings, const BookingForm& form,
                        const BookingChoices& choices, const templates::Refusals& refusals,
                        const std::vector<db::DayAppointment>& clashes) {
    const i18n::Messages& t = i18n::messages(settings.language);
    HtmlWriter body(16 * 1024);
    body << templates::kSettingsStyle << templates::kPeopleStyle;
    if (!clashes.empty()) writeClash(body, t, form, clashes);
    if (choices.services.empty()) {
        body << "<p class=\"notice\">" << Text(t("booking.no_services")) << "</p>\n";
    }
    body << "<form method=\"post\" action=\"/agenda/new\" class=\"settings booking\">\n";

    std::vector<std::string> clientIDs;
    clientIDs.reserve(choices.clients.size());
    for (const db::ClientChoice& c : choices.clients)
        clientIDs.push_back(std::to_string(c.clientID));
    std::vector<templates::Option> clients{{"", "—"}};
    for (std::size_t i = 0; i < clientIDs.size(); ++i) {
        clients.push_back({clientIDs[i], choices.clients[i].name});
    }
    templates::writeSelectField(body,
                                {.name = "client_id",
                                 .label = t("booking.business"),
                                 .value = form.clientID,
                                 .error = refusals.of("client_id"),
                                 .attributes = " required"},
                                clients);

    writeCustomer(body, t, form, refusals);

    // A service reads with its length and price; with several businesses,
    // after its business's name.
    std::vector<std::string> serviceIDs;
    std::vector<std::string> captions;
    for (const db::ServiceChoice& s : choices.services) {
        serviceIDs.push_back(std::to_string(s.serviceID));
        std::string caption;
        if (choices.clients.size() > 1) {
            for (const db::ClientChoice& c : choices.clients) {
                if (c.clientID == s.clientID) caption = c.name + " — ";
            }
        }
        caption += s.name;
        if (!s.duration.empty()) caption += " · " + s.duration;
        caption += " · " + i18n::formatAmount(settings.language, s.price);
        captions.push_back(std::move(caption));
    }
    std::vector<templates::Option> services{{"", "—"}};
    for (std::size_t i = 0; i < serviceIDs.size(); ++i)
        services.push_back({serviceIDs[i], captions[i]});
    templates::writeSelectField(body,
                                {.name = "service_id",
                                 .label = t("booking.service"),
                                 .value = form.serviceID,
                                 .error = refusals.of("service_id"),
                                 .attributes = " required"},
                                services);

    templates::writeInputField(body, {.name = "plan_date",
                                      .label = t("booking.date"),
                                      .value = form.planDate,
                                      .error = refusals.of("plan_date"),
                                      .lead = " type=\"date\"",
                                      .attributes = " required"});
    templates::writeInputField(body, {.name = "time",
                                      .label = t("booking.time"),
                                      .value = form.time,
                                      .error = refusals.of("time"),
                                      .lead = " type=\"time\""});
    std::array<std::string, std::size(kAgendaStatuses)> stored{};
    std::array<templates::Option, std::size(kAgendaStatuses)> statuses{};
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        stored[i] = kAgendaStatuses[i];
        statuses[i] = {kAgendaStatuses[i], statusName(settings.language, stored[i])};
    }
    templates::writeSelectField(body,
                                {.name = "status",
                                 .label = t("booking.status"),
                                 .value = form.status,
                                 .error = refusals.of("status")},
                                statuses);
    body << "<p class=\"actions\"><button type=\"submit\">" << Text(t("booking.save"))
         << "</button>";
    if (!clashes.empty()) {
        body << " <button type=\"submit\" name=\"confirm\" value=\"1\">"
             << Text(t("booking.confirm")) << "</button>";
    }
    body << "</p>\n</form>\n";
    return templates::page(settings.language, t("booking.title"), templates::Section::Agenda, body);
}

}  // namespace crm::handlers
