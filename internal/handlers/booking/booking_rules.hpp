#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/free_times.hpp"
#include "internal/db/online_booking_store.hpp"
#include "internal/i18n/language.hpp"

// What the owner's and the customers' booking pages read the same way: a
// stored page with its defaults, its rules for free times, the length of a
// service and the language the customers read.
namespace crm::handlers {

// Most services a booking page lists, and most appointments of one day it
// reads: a day holding more is offered no time rather than read in part.
inline constexpr std::int64_t kMaxBookingServices = 200;
inline constexpr std::int64_t kMaxDayAppointments = 1000;

// `page` with every field a page never saved holds at its default: booking
// off, Monday to Friday 09:00-18:00, the default lead time, horizon, step,
// buffer and cancel window, waiting for the owner's confirmation.
db::BookingPage withDefaults(db::BookingPage page);

// The rules of a stored page (see withDefaults); a weekday's hours or the
// closed days that do not read leave the business closed there.
BookingRules rulesOf(const db::BookingPage& page);

// The length a booking of `service` takes: the minutes the owner set, else
// its duration text when it reads as minutes or hours.
std::optional<int> serviceMinutes(const db::BookingService& service);

// Whether customers may book `service` online: the owner marked it, with a
// length; until the owner has chosen, whether its duration text reads as a
// length (as the settings page offers it).
bool bookableOnline(const db::BookingService& service);

// The day's appointments as free times reads them: each with the minutes
// set for its service, else its duration text's, else unknown.
std::vector<TakenTime> takenTimes(const std::vector<db::BusyTime>& day);

// The language of a booking page: its own, else the account's.
i18n::Language bookingLanguage(std::string_view pageTag, const AccountSettings& account);

}  // namespace crm::handlers
