#include "internal/handlers/agenda/calendar_feed.hpp"

#include <fmt/format.h>

#include <chrono>
#include <string>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/handlers/common/heavy_page.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/web/ical.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

constexpr int kDaysBack = 30;
constexpr int kDaysAhead = 180;
constexpr std::int64_t kMaxEvents = 5000;
constexpr int kDefaultMinutes = 60;
constexpr std::string_view kSuffix = ".ics";
// The feed is handed to the response in pieces of about this size.
constexpr std::size_t kPieceBytes = 64 * 1024;

// Tokens are made of 32 letters and digits; anything else is no token and
// needs no look-up.
bool tokenShaped(std::string_view token) {
    if (token.size() != 32) return false;
    for (const char c : token) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// YYYYMMDDTHHMMSSZ.
std::string utcStamp(std::int64_t unixSeconds) {
    const date::sys_seconds instant{std::chrono::seconds{unixSeconds}};
    const auto day = date::floor<date::days>(instant);
    const Date ymd{day};
    const date::hh_mm_ss clock{instant - day};
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

// YYYYMMDD.
std::string dateValue(Date d) {
    return fmt::format("{:04}{:02}{:02}", static_cast<int>(d.year()),
                       static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

// The iCalendar status of an appointment's; empty for a word it has none for.
std::string_view eventStatus(std::string_view status) {
    if (status == "pending") return "TENTATIVE";
    if (status == "confirmed" || status == "done") return "CONFIRMED";
    if (status == "cancelled" || status == "no-show") return "CANCELLED";
    return {};
}

void writeEvent(web::IcalWriter& out, const db::Appointment& a, const std::string& zone,
                const std::string& stamp) {
    const auto day = parseIsoDate(a.planDate);
    if (!day) return;
    out.line("BEGIN", "VEVENT");
    out.line("UID", fmt::format("schedule-{}@crm", a.scheduleID));
    out.line("DTSTAMP", stamp);
    if (const auto start = parseTimeOfDay(a.time)) {
        const int minutes = parseDurationMinutes(a.duration).value_or(kDefaultMinutes);
        const std::int64_t begins = unixAt(zone, *day, *start);
        out.line("DTSTART", utcStamp(begins));
        out.line("DTEND", utcStamp(begins + std::int64_t{minutes} * 60));
    } else {
        out.line("DTSTART;VALUE=DATE", dateValue(*day));
        out.line("DTEND;VALUE=DATE", dateValue(addDays(*day, 1)));
    }
    out.text("SUMMARY", a.serviceName + " - " + a.customerName);
    std::string description;
    if (!a.customerPhone.empty()) description += "Phone: " + a.customerPhone + "\n";
    description += "Business: " + a.clientName;
    out.text("DESCRIPTION", description);
    if (const auto status = eventStatus(a.status); !status.empty()) out.line("STATUS", status);
    out.line("END", "VEVENT");
}

}  // namespace

void CalendarFeed(App& app, web::ResponseWriter& w, web::Request& r) {
    std::string_view file = r.param("file");
    if (!file.ends_with(kSuffix)) return web::error(w, 404, "Calendar not found");
    file.remove_suffix(kSuffix.size());
    if (!tokenShaped(file)) return web::error(w, 404, "Calendar not found");
    const auto account = app.store->settings().accountOfFeed(file);
    if (!account) {
        if (account.error().text == db::kNoRowsText) {
            return web::error(w, 404, "Calendar not found");
        }
        return respondStorageError(w, 500, account.error());
    }
    const auto share = takePageShare(app, w, *account);
    if (!share) return;
    const auto settings = loadAccountSettings(app.store->settings(), *account);
    if (!settings) return respondStorageError(w, 500, settings.error());

    const std::int64_t now = app.now();
    const Date today = dateIn(settings->timeZone, now);
    const auto appointments =
        app.store->agenda().appointments(*account, 0, isoDate(addDays(today, -kDaysBack)),
                                         isoDate(addDays(today, kDaysAhead)), kMaxEvents);
    if (!appointments) return respondStorageError(w, 500, appointments.error());

    w.header().set(web::http::field::content_type, "text/calendar; charset=utf-8");
    w.header().set(web::http::field::cache_control, "private, max-age=300");
    web::IcalWriter out;
    out.line("BEGIN", "VCALENDAR");
    out.line("VERSION", "2.0");
    out.line("PRODID", "-//CRM//Agenda//EN");
    out.line("CALSCALE", "GREGORIAN");
    out.text("X-WR-CALNAME", "CRM agenda");
    const std::string stamp = utcStamp(now);
    for (const db::Appointment& a : *appointments) {
        writeEvent(out, a, settings->timeZone, stamp);
        if (out.str().size() < kPieceBytes) continue;
        w.writeOwned(out.take());
        out.clear();
    }
    out.line("END", "VCALENDAR");
    w.writeOwned(out.take());
}

}  // namespace crm::handlers
