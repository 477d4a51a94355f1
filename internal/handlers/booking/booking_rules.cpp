#include "internal/handlers/booking/booking_rules.hpp"

#include "internal/calendar/local_time.hpp"

namespace crm::handlers {

db::BookingPage withDefaults(db::BookingPage page) {
    if (page.stored) return page;
    page.enabled = false;
    for (std::size_t day = 1; day <= 5; ++day) page.hours[day] = "09:00-18:00";
    page.leadMinutes = kDefaultLeadMinutes;
    page.horizonDays = kDefaultHorizonDays;
    page.stepMinutes = kDefaultStepMinutes;
    page.bufferMinutes = kDefaultBufferMinutes;
    page.autoConfirm = false;
    page.cancelHours = kDefaultCancelHours;
    return page;
}

BookingRules rulesOf(const db::BookingPage& stored) {
    const db::BookingPage page = withDefaults(stored);
    BookingRules rules;
    for (std::size_t day = 0; day < rules.hours.size(); ++day) {
        rules.hours[day] = parseOpeningHours(page.hours[day]).value_or(std::vector<Interval>{});
    }
    rules.closed = parseClosedDays(page.closedDays).value_or(std::vector<Date>{});
    rules.leadMinutes = static_cast<int>(page.leadMinutes);
    rules.horizonDays = static_cast<int>(page.horizonDays);
    rules.stepMinutes = static_cast<int>(page.stepMinutes);
    rules.bufferMinutes = static_cast<int>(page.bufferMinutes);
    return rules;
}

std::optional<int> serviceMinutes(const db::BookingService& service) {
    if (service.minutes > 0 && service.minutes <= 24 * 60) return static_cast<int>(service.minutes);
    return parseDurationMinutes(service.duration);
}

bool bookableOnline(const db::BookingService& service) {
    if (!service.configured) return parseDurationMinutes(service.duration).has_value();
    return service.bookable && service.minutes > 0;
}

std::vector<TakenTime> takenTimes(const std::vector<db::BusyTime>& day) {
    std::vector<TakenTime> out;
    out.reserve(day.size());
    for (const db::BusyTime& a : day) {
        std::optional<int> minutes;
        if (a.minutes > 0 && a.minutes <= 24 * 60) {
            minutes = static_cast<int>(a.minutes);
        } else {
            minutes = parseDurationMinutes(a.duration);
        }
        out.push_back({a.time, minutes});
    }
    return out;
}

i18n::Language bookingLanguage(std::string_view pageTag, const AccountSettings& account) {
    if (const auto own = i18n::parseLanguage(pageTag)) return *own;
    return account.language;
}

}  // namespace crm::handlers
