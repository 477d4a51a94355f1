#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/db/online_booking_store.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/form.hpp"
#include "internal/web/request.hpp"

// The owner's booking settings form: its fields and their bounds, what it
// shows (the stored page, or what a refused post typed) and the checking of
// a posted form into a page to store.
namespace crm::handlers {

// The weekday fields in the order the form shows them, Monday first, each
// with its index in db::BookingPage::hours (0 Sunday) and its name's key.
struct WeekdayField {
    web::Markup name;  // "hours_mon"
    std::size_t day;
    std::string_view caption;  // a catalogue key
};
inline constexpr std::array<WeekdayField, 7> kWeekdayFields{{
    {"hours_mon", 1, "weekday.monday"},
    {"hours_tue", 2, "weekday.tuesday"},
    {"hours_wed", 3, "weekday.wednesday"},
    {"hours_thu", 4, "weekday.thursday"},
    {"hours_fri", 5, "weekday.friday"},
    {"hours_sat", 6, "weekday.saturday"},
    {"hours_sun", 0, "weekday.sunday"},
}};

// A whole-number field of the form and its bounds.
struct NumberField {
    web::Markup name;
    std::string_view caption;  // a catalogue key
    std::int64_t min;
    std::int64_t max;
    std::int64_t db::BookingPage::*value;
};
// Lead time up to 30 days, a horizon up to a year, steps of 5 minutes to 4
// hours, a buffer up to 4 hours and a cancel window up to 30 days.
inline constexpr std::array<NumberField, 5> kNumberFields{{
    {"lead_minutes", "booking.settings.lead", 0, 43200, &db::BookingPage::leadMinutes},
    {"horizon_days", "booking.settings.horizon", 0, 365, &db::BookingPage::horizonDays},
    {"step_minutes", "booking.settings.step", 5, 240, &db::BookingPage::stepMinutes},
    {"buffer_minutes", "booking.settings.buffer", 0, 240, &db::BookingPage::bufferMinutes},
    {"cancel_hours", "booking.settings.cancel", 0, 720, &db::BookingPage::cancelHours},
}};

// The longest slug, and the longest a service's length may be.
inline constexpr std::size_t kMaxSlugBytes = 40;
inline constexpr std::int64_t kMaxServiceMinutes = 24 * 60;

// Whether `slug` is 3 to 40 of a-z, 0-9 and '-'.
bool slugWellFormed(std::string_view slug);

// Whether `slug` names a path of the server's own, or could be mistaken for
// one, and so is no business's address.
bool slugReserved(std::string_view slug);

// What the form shows of each field.
struct BookingFormValues {
    std::int64_t clientID = 0;
    bool enabled = false;
    std::string slug;
    std::string language;  // a tag, or empty: the account's
    std::array<std::string, 7> hours;
    std::string closed;
    std::array<std::string, kNumberFields.size()> numbers;
    bool autoConfirm = false;
    struct Service {
        bool bookable = false;
        std::string minutes;
    };
    // By service id; a service without an entry shows what is stored.
    std::map<std::int64_t, Service> services;
};

// The values of a stored page (with its defaults) and of its services: a
// service never saved here is bookable when its duration reads as a length.
BookingFormValues storedValues(const db::BookingPage& page,
                               const std::vector<db::BookingService>& services);

// What the post typed, for the page's `services` whose fields it holds.
BookingFormValues postedValues(web::Request& r, std::int64_t clientID,
                               const std::vector<db::BookingService>& services);

// What the owner posted, checked: the page and service choices to store,
// or the refusals of its fields (in `t`'s words), by field name.
struct CheckedBooking {
    db::BookingPage page;
    std::vector<db::ServiceBookingChoice> services;
    templates::Refusals refusals;
};
CheckedBooking checkBookingForm(const BookingFormValues& typed, const db::BookingPage& stored,
                                const std::vector<db::BookingService>& services,
                                const i18n::Messages& t);

}  // namespace crm::handlers
