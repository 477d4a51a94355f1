#include "internal/handlers/booking/manage_booking.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "internal/handlers/booking/booking_rules.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/i18n/format.hpp"
#include "internal/web/ical.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Text;

constexpr std::string_view kIcsSuffix = ".ics";
constexpr int kDefaultEventMinutes = 60;

// The origin the customer reached: behind a trusted proxy the proxy's
// scheme and host, not this server's.
std::string originOf(const web::Request& r) {
    if (!r.forwardedOrigin().empty()) return r.forwardedOrigin();
    return "http://" + std::string(r.header(web::http::field::host));
}

// "{service} on {date} at {time}", the date in words when it is one.
std::string whatText(const PublicBusiness& b, std::string_view service, std::string_view planDate,
                     std::string_view time) {
    const auto day = parseIsoDate(planDate);
    const std::string date = day ? i18n::dateInWords(b.language, *day) : std::string(planDate);
    return b.t().format("booking.done.what",
                        {{"service", service}, {"date", date}, {"time", time}});
}

// The message a customer sends the business about the booking.
std::string aboutText(const PublicBusiness& b, std::string_view key, std::string_view service,
                      std::string_view planDate, std::string_view time) {
    const auto day = parseIsoDate(planDate);
    const std::string date = day ? i18n::formatDate(b.language, *day) : std::string(planDate);
    return b.t().format(key, {{"service", service}, {"date", date}, {"time", time}});
}

void writeLinks(HtmlWriter& out, const PublicBusiness& b, const std::string& token) {
    out << "<a class=\"ics\" href=\"/book/manage/" << Text(token)
        << ".ics\" download=\"booking.ics\">" << Text(b.t()("booking.done.calendar")) << "</a>\n";
}

// YYYYMMDDTHHMMSSZ.
std::string utcStamp(std::int64_t unixSeconds) {
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string_view eventStatus(std::string_view status) {
    if (status == "pending") return "TENTATIVE";
    if (status == "cancelled" || status == "no-show") return "CANCELLED";
    return "CONFIRMED";
}

// The booking's start on the account's wall clock, when its day and time
// read.
std::optional<std::int64_t> startOf(const db::OnlineBooking& booking, const std::string& zone) {
    const auto day = parseIsoDate(booking.planDate);
    const auto time = parseTimeOfDay(booking.time);
    if (!day || !time) return std::nullopt;
    return unixAt(zone, *day, *time);
}

// The public side of a booking's business: its account and language.
db::Result<PublicBusiness> businessOf(App& app, const db::OnlineBooking& booking) {
    auto account = loadAccountSettings(app.store->settings(), booking.accountID);
    if (!account) return std::move(account).error();
    PublicBusiness b;
    b.page.clientID = booking.clientID;
    b.page.accountID = booking.accountID;
    b.page.slug = booking.slug;
    b.page.businessName = booking.businessName;
    b.page.businessPhone = booking.businessPhone;
    b.language = bookingLanguage(booking.language, *account);
    b.now = app.now();
    b.account = std::move(*account);
    return b;
}

bool mayCancel(const PublicBusiness& b, const db::OnlineBooking& booking) {
    if (booking.status != "pending" && booking.status != "confirmed") return false;
    const auto start = startOf(booking, b.account.timeZone);
    return start && b.now + std::max<std::int64_t>(0, booking.cancelHours) * 3600 <= *start;
}

void sendEvent(web::ResponseWriter& w, const web::Request& r, const PublicBusiness& b,
               const db::OnlineBooking& booking, const std::string& token) {
    web::IcalWriter out;
    out.line("BEGIN", "VCALENDAR");
    out.line("VERSION", "2.0");
    out.line("PRODID", "-//CRM//Booking//EN");
    out.line("CALSCALE", "GREGORIAN");
    out.line("METHOD", "PUBLISH");
    out.line("BEGIN", "VEVENT");
    out.line("UID", fmt::format("booking-{}@crm", booking.scheduleID));
    out.line("DTSTAMP", utcStamp(b.now));
    if (const auto start = startOf(booking, b.account.timeZone)) {
        const std::int64_t minutes = booking.minutes > 0 ? booking.minutes : kDefaultEventMinutes;
        out.line("DTSTART", utcStamp(*start));
        out.line("DTEND", utcStamp(*start + minutes * 60));
    }
    out.text("SUMMARY", booking.serviceName + " - " + booking.businessName);
    out.text("DESCRIPTION", originOf(r) + "/book/manage/" + token);
    out.line("STATUS", eventStatus(booking.status));
    out.line("END", "VEVENT");
    out.line("END", "VCALENDAR");
    w.header().set(web::http::field::content_type, "text/calendar; charset=utf-8");
    w.header().set(web::http::field::content_disposition, "attachment; filename=\"booking.ics\"");
    w.header().set(web::http::field::cache_control, "private, no-store");
    w.writeOwned(out.take());
}

// The private link's page: the booking, its status and what can be done.
void sendManagePage(web::ResponseWriter& w, int status, const PublicBusiness& b,
                    const db::OnlineBooking& booking, const std::string& token,
                    std::string_view notice) {
    const i18n::Messages& t = b.t();
    HtmlWriter body;
    if (!notice.empty()) body << "<p class=\"done\" role=\"status\">" << Text(notice) << "</p>\n";
    body << "<p><strong>" << Text(b.page.businessName) << "</strong></p>\n<p class=\"what\">"
         << Text(whatText(b, booking.serviceName, booking.planDate, booking.time)) << "</p>\n";
    const std::string statusKey =
        "booking.manage.status." +
        (booking.status == "no-show" ? std::string("no_show") : booking.status);
    const bool known = t.entries().contains(statusKey);
    body << "<p class=\"status\" data-status=\"" << Text(booking.status) << "\">"
         << Text(t.format("booking.manage.status",
                          {{"status", known ? t(statusKey) : std::string_view(booking.status)}}))
         << "</p>\n";
    const std::string message =
        aboutText(b, "booking.manage.message", booking.serviceName, booking.planDate, booking.time);
    if (mayCancel(b, booking)) {
        body << "<p class=\"muted\">"
             << Text(t.count("booking.manage.cancel_until", booking.cancelHours))
             << "</p>\n<form method=\"post\" action=\"/book/manage/" << Text(token)
             << "/cancel\"><button type=\"submit\" class=\"secondary\">"
             << Text(t("booking.manage.cancel")) << "</button></form>\n";
    } else if (booking.status == "pending" || booking.status == "confirmed") {
        body << "<p class=\"notice\" id=\"too-late\">"
             << Text(t.format("booking.manage.too_late", {{"business", b.page.businessName}}))
             << "</p>\n";
    }
    if (booking.status != "cancelled") writeLinks(body, b, token);
    writeBusinessWhatsapp(body, b, message);
    if (!b.page.slug.empty()) {
        body << "<p><a href=\"/book/" << Text(b.page.slug) << "\">" << Text(t("booking.page.back"))
             << "</a></p>\n";
    }
    sendPublicPage(w, status, b, t("booking.manage.title"), body);
}

// The booking of the request's {token} (".ics" taken off when `ics` is set)
// and its business; nothing once 404 or the storage's failure is answered.
struct Managed {
    std::string token;
    db::OnlineBooking booking;
    PublicBusiness business;
};
std::optional<Managed> openBooking(App& app, web::ResponseWriter& w, const web::Request& r,
                                   bool* ics) {
    std::string_view token = r.param("token");
    if (ics != nullptr) {
        *ics = token.ends_with(kIcsSuffix);
        if (*ics) token.remove_suffix(kIcsSuffix.size());
    }
    if (!privateTokenShaped(token)) {
        web::error(w, 404, "Booking not found");
        return std::nullopt;
    }
    auto booking = app.store->onlineBookings().byToken(token);
    if (!booking) {
        if (booking.error().text == db::kNoRowsText) {
            web::error(w, 404, "Booking not found");
        } else {
            respondStorageError(w, 500, booking.error());
        }
        return std::nullopt;
    }
    auto business = businessOf(app, *booking);
    if (!business) {
        respondStorageError(w, 500, business.error());
        return std::nullopt;
    }
    return Managed{std::string(token), std::move(*booking), std::move(*business)};
}

}  // namespace

bool privateTokenShaped(std::string_view token) {
    return token.size() == 32 && std::ranges::all_of(token, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

void sendConfirmation(web::ResponseWriter& w, const web::Request& r, const PublicBusiness& b,
                      const db::BookingService& service, Date day, const std::string& time,
                      const std::string& token) {
    const i18n::Messages& t = b.t();
    HtmlWriter body;
    body << "<p class=\"done\" role=\"status\">"
         << Text(b.page.autoConfirm
                     ? std::string(t("booking.done.confirmed"))
                     : t.format("booking.done.pending", {{"business", b.page.businessName}}))
         << "</p>\n<p class=\"what\"><strong>"
         << Text(whatText(b, service.name, isoDate(day), time)) << "</strong></p>\n";
    writeLinks(body, b, token);
    writeBusinessWhatsapp(body, b,
                          aboutText(b, "booking.done.message", service.name, isoDate(day), time));
    const std::string link = originOf(r) + "/book/manage/" + token;
    body << "<p>" << Text(t("booking.done.private")) << "</p>\n<p class=\"private\"><a href=\""
         << Text("/book/manage/" + token) << "\" id=\"private-link\">" << Text(link)
         << "</a></p>\n";
    w.header().set(web::http::field::cache_control, "no-store");
    sendPublicPage(w, 200, b, t("booking.done.title"), body);
}

void sendDroppedConfirmation(web::ResponseWriter& w, const PublicBusiness& b) {
    const i18n::Messages& t = b.t();
    HtmlWriter body;
    body << "<p class=\"done\" role=\"status\">"
         << Text(t.format("booking.done.pending", {{"business", b.page.businessName}})) << "</p>\n";
    sendPublicPage(w, 200, b, t("booking.done.title"), body);
}

void ManageBooking(App& app, web::ResponseWriter& w, web::Request& r) {
    bool ics = false;
    const auto managed = openBooking(app, w, r, &ics);
    if (!managed) return;
    w.header().set(web::http::field::cache_control, "no-store");
    if (ics) return sendEvent(w, r, managed->business, managed->booking, managed->token);
    sendManagePage(w, 200, managed->business, managed->booking, managed->token, "");
}

void CancelBooking(App& app, web::ResponseWriter& w, web::Request& r) {
    auto managed = openBooking(app, w, r, nullptr);
    if (!managed) return;
    const PublicBusiness& b = managed->business;
    const auto outcome = app.store->onlineBookings().cancel(
        managed->token, b.now, [&](const db::OnlineBooking& now) { return mayCancel(b, now); });
    if (!outcome) {
        if (outcome.error().text == db::kNoRowsText) {
            return web::error(w, 404, "Booking not found");
        }
        return respondStorageError(w, 500, outcome.error());
    }
    w.header().set(web::http::field::cache_control, "no-store");
    const i18n::Messages& t = b.t();
    switch (*outcome) {
        case db::CancelOutcome::Cancelled:
            managed->booking.status = "cancelled";
            return sendManagePage(w, 200, b, managed->booking, managed->token,
                                  t("booking.manage.cancelled"));
        case db::CancelOutcome::AlreadyCancelled:
            return sendManagePage(w, 200, b, managed->booking, managed->token,
                                  t("booking.manage.already"));
        case db::CancelOutcome::TooLate:
            break;
    }
    sendManagePage(w, 409, b, managed->booking, managed->token, "");
}

}  // namespace crm::handlers
