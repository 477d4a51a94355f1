#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/calendar/local_time.hpp"
#include "internal/calendar/opening_hours.hpp"

// The start times a business can still offer on a day: what customers
// choose from on its booking page, and what a booking is checked against.
namespace crm::handlers {

// Defaults of a business that never set them.
inline constexpr int kDefaultLeadMinutes = 120;
inline constexpr int kDefaultHorizonDays = 60;
inline constexpr int kDefaultStepMinutes = 30;
inline constexpr int kDefaultBufferMinutes = 0;
inline constexpr int kDefaultCancelHours = 12;

struct BookingRules {
    // The opening intervals of each weekday, 0 Sunday to 6 Saturday.
    std::array<std::vector<Interval>, 7> hours;
    std::vector<Date> closed;  // sorted
    // How long before a start booking closes, and how many days after
    // today the last bookable day is.
    int leadMinutes = kDefaultLeadMinutes;
    int horizonDays = kDefaultHorizonDays;
    // Between offered starts, from each interval's start; also the length
    // taken by an appointment whose service has none.
    int stepMinutes = kDefaultStepMinutes;
    // Kept free after every appointment.
    int bufferMinutes = kDefaultBufferMinutes;
};

// An appointment already on the day: its time as stored and its service's
// length, when known.
struct TakenTime {
    std::string time;
    std::optional<int> minutes;
};

// Today and the last bookable day on the wall clock of `zone` at `now`.
struct BookableDays {
    Date first;
    Date last;
};
BookableDays bookableDays(const BookingRules& rules, std::string_view zone, std::int64_t now);

// The starts (minutes after midnight on the wall clock of `zone`) of a
// service of `serviceMinutes` on `day`, in order: every step of each
// opening interval where the whole service ends by the interval's end, at
// least the lead time after `now`, on a day from today to the horizon that
// is not closed, and where neither the service with the buffer after it nor
// any taken appointment with its own length (the step when unknown) and
// buffer overlap. A taken time that does not read as HH:MM blocks nothing.
// Lengths are real minutes: across a clock change the interval's end moves
// with the clock, and a start the clock skips is never offered (one it
// shows twice is offered once, the first).
std::vector<int> freeStarts(const BookingRules& rules, std::string_view zone, std::int64_t now,
                            Date day, int serviceMinutes, std::span<const TakenTime> taken);

}  // namespace crm::handlers
