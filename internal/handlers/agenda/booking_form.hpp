#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/calendar/account_settings.hpp"
#include "internal/db/agenda_store.hpp"
#include "internal/db/booking_store.hpp"
#include "internal/db/people_store.hpp"
#include "internal/templates/form.hpp"

// The new-appointment form: business, customer (found by the search or
// made new), service, day, time and status, named as on the scheduling
// page.
namespace crm::handlers {

// What the form shows: the fields as typed (or proposed), and the customer
// picked, shown chosen.
struct BookingForm {
    std::string clientID;
    std::string customerID;
    std::string query;
    std::string newCustomerName;
    std::string newCustomerPhone;
    std::string serviceID;
    std::string planDate;
    std::string time;
    std::string status;
    std::optional<db::PersonMatch> picked;
};

// What the form offers to choose from.
struct BookingChoices {
    std::vector<db::ClientChoice> clients;
    std::vector<db::ServiceChoice> services;
};

// The whole page in the account's language: the warning of `clashes` with
// its "book anyway" button when there are any, then the form with the
// refusals beside their fields.
std::string bookingPage(const AccountSettings& settings, const BookingForm& form,
                        const BookingChoices& choices, const templates::Refusals& refusals,
                        const std::vector<db::DayAppointment>& clashes);

}  // namespace crm::handlers
