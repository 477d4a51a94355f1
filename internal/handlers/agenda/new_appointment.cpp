#include "internal/handlers/agenda/new_appointment.hpp"

#include <algorithm>
#include <string>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/handlers/agenda/agenda_view.hpp"
#include "internal/handlers/agenda/booking_form.hpp"
#include "internal/handlers/common/document_reply.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/web/respond.hpp"
#include "internal/web/url.hpp"

namespace crm::handlers {
namespace {

// The most businesses and services the form offers.
constexpr std::int64_t kMaxChoices = 1000;
// The longest new customer's name and phone, in bytes.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxPhoneBytes = 40;

db::Result<BookingChoices> loadChoices(App& app, std::int64_t accountID) {
    auto clients = app.store->agenda().clients(accountID, kMaxChoices);
    if (!clients) return std::move(clients).error();
    auto services = app.store->booking().services(accountID, kMaxChoices);
    if (!services) return std::move(services).error();
    return BookingChoices{std::move(*clients), std::move(*services)};
}

// The customer of the account with that id, as a pick; nothing when none.
std::optional<db::PersonMatch> pickOf(App& app, std::int64_t accountID, std::int64_t customerID,
                                      db::Err& failed) {
    if (customerID <= 0) return std::nullopt;
    auto person = app.store->people().person(accountID, customerID);
    if (!person) {
        if (person.error().text != db::kNoRowsText) failed = person.error();
        return std::nullopt;
    }
    return db::PersonMatch{person->customerID, person->clientID, person->name, person->phone,
                           person->clientName};
}

// The minutes a time of day or a service's length reads as, if it does.
std::optional<int> minutesOf(const std::string& time) { return parseTimeOfDay(time); }

// The day's appointments a new one at `start` lasting `length` minutes (if
// known) clashes with: the same start, or overlapping where a length is
// known. An appointment without a time clashes with none.
std::vector<db::DayAppointment> clashesWith(const std::vector<db::DayAppointment>& day, int start,
                                            std::optional<int> length) {
    std::vector<db::DayAppointment> out;
    for (const db::DayAppointment& a : day) {
        const auto theirs = minutesOf(a.time);
        if (!theirs) continue;
        const auto theirLength = parseDurationMinutes(a.duration);
        const bool same = *theirs == start;
        const bool oursCovers = length && *theirs > start && *theirs < start + *length;
        const bool theirsCovers = theirLength && start > *theirs && start < *theirs + *theirLength;
        if (same || oursCovers || theirsCovers) out.push_back(a);
    }
    return out;
}

void respondForm(web::ResponseWriter& w, int status, const AccountSettings& settings,
                 const BookingForm& form, const BookingChoices& choices,
                 const templates::Refusals& refusals,
                 const std::vector<db::DayAppointment>& clashes = {}) {
    sendDocument(w, status, bookingPage(settings, form, choices, refusals, clashes));
}

}  // namespace

void NewAppointmentPage(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const auto choices = loadChoices(app, *auth);
    if (!choices) return respondStorageError(w, 500, choices.error());

    BookingForm form;
    db::Err failed;
    form.picked = pickOf(app, *auth, queryFilter(r, "customer_id"), failed);
    if (failed) return respondStorageError(w, 500, *failed);
    std::int64_t client = queryFilter(r, "client_id");
    if (form.picked) client = form.picked->clientID;
    if (client <= 0 && choices->clients.size() == 1) client = choices->clients.front().clientID;
    if (client > 0) form.clientID = std::to_string(client);
    if (form.picked) form.customerID = std::to_string(form.picked->customerID);
    const auto day = parseIsoDate(r.queryValue("plan_date"));
    form.planDate = isoDate(day ? *day : dateIn(settings->timeZone, app.now()));
    if (minutesOf(std::string(r.queryValue("time")))) form.time = r.queryValue("time");
    form.status = kAgendaStatuses[0];
    respondForm(w, 200, *settings, form, *choices, {});
}

void BookAppointment(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const i18n::Messages& t = i18n::messages(settings->language);
    const auto choices = loadChoices(app, *auth);
    if (!choices) return respondStorageError(w, 500, choices.error());

    BookingForm form{.clientID = std::string(r.formValue("client_id")),
                     .customerID = std::string(r.formValue("customer_id")),
                     .query = std::string(r.formValue("q")),
                     .newCustomerName = std::string(r.formValue("new_customer_name")),
                     .newCustomerPhone = std::string(r.formValue("new_customer_phone")),
                     .serviceID = std::string(r.formValue("service_id")),
                     .planDate = std::string(r.formValue("plan_date")),
                     .time = std::string(r.formValue("time")),
                     .status = std::string(r.formValue("status")),
                     .picked = std::nullopt};
    if (form.status.empty()) form.status = kAgendaStatuses[0];
    const std::int64_t clientID = parseInt64(form.clientID);
    const std::int64_t customerID = parseInt64(form.customerID);
    const std::int64_t serviceID = parseInt64(form.serviceID);
    db::Err failed;
    form.picked = pickOf(app, *auth, customerID, failed);
    if (failed) return respondStorageError(w, 500, *failed);

    templates::Refusals refusals;
    const auto refuse = [&](std::string_view field, std::string_view key) {
        refusals.refuse(field, std::string(t(key)));
    };
    const bool ownClient =
        std::any_of(choices->clients.begin(), choices->clients.end(),
                    [&](const db::ClientChoice& c) { return c.clientID == clientID; });
    if (!ownClient) refuse("client_id", "booking.pick_business");
    if (form.picked) {
        if (ownClient && form.picked->clientID != clientID) {
            refuse("customer_id", "booking.customer_elsewhere");
        }
    } else if (form.newCustomerName.empty()) {
        refuse("customer_id", "booking.pick_customer");
    }
    if (!form.picked && form.newCustomerName.size() > kMaxNameBytes) {
        refusals.refuse("new_customer_name",
                        t.format("person.too_long", {{"max", std::to_string(kMaxNameBytes)}}));
    }
    if (!form.picked && form.newCustomerPhone.size() > kMaxPhoneBytes) {
        refusals.refuse("new_customer_phone",
                        t.format("person.too_long", {{"max", std::to_string(kMaxPhoneBytes)}}));
    }
    const auto service = std::find_if(choices->services.begin(), choices->services.end(),
                                      [&](const db::ServiceChoice& s) {
                                          return s.serviceID == serviceID && s.clientID == clientID;
                                      });
    if (service == choices->services.end()) refuse("service_id", "booking.pick_service");
    if (!parseIsoDate(form.planDate)) refuse("plan_date", "booking.bad_date");
    const auto start = minutesOf(form.time);
    if (!form.time.empty() && !start) refuse("time", "booking.bad_time");
    if (!agendaStatus(form.status)) refuse("status", "booking.bad_status");
    if (refusals.any()) return respondForm(w, 400, *settings, form, *choices, refusals);

    db::ClashTest test;
    if (r.formValue("confirm") != "1" && start && form.status != "cancelled") {
        const auto length = parseDurationMinutes(service->duration);
        test = [start = *start, length](const std::vector<db::DayAppointment>& day) {
            return clashesWith(day, start, length);
        };
    }
    const auto booked =
        app.store->booking().book({.accountID = *auth,
                                   .clientID = clientID,
                                   .customerID = form.picked ? form.picked->customerID : 0,
                                   .newCustomerName = form.newCustomerName,
                                   .newCustomerPhone = form.newCustomerPhone,
                                   .serviceID = serviceID,
                                   .planDate = form.planDate,
                                   .time = form.time,
                                   .status = form.status,
                                   .now = app.now()},
                                  test);
    if (!booked) {
        // A business, customer or service gone since the form was read.
        if (booked.error().text == db::kNoRowsText) {
            refuse("customer_id", "booking.pick_customer");
            return respondForm(w, 400, *settings, form, *choices, refusals);
        }
        return respondStorageError(w, 500, booked.error());
    }
    if (!booked->clashes.empty()) {
        // Not a refusal: the form is sound and waits for the owner's word.
        return respondForm(w, 200, *settings, form, *choices, refusals, booked->clashes);
    }
    web::redirect(w, r,
                  "/agenda?from=" + web::escapeQueryValue(form.planDate) + "#appt-" +
                      std::to_string(booked->scheduleID));
}

}  // namespace crm::handlers
