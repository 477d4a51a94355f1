#include "internal/handlers/booking/public_booking.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "internal/calendar/local_time.hpp"
#include "internal/handlers/booking/booking_form.hpp"
#include "internal/handlers/booking/booking_rules.hpp"
#include "internal/handlers/booking/manage_booking.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/i18n/format.hpp"
#include "internal/web/random.hpp"
#include "internal/web/respond.hpp"
#include "internal/web/whatsapp.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Text;

// A business with this many online bookings waiting for its confirmation
// takes no more until it confirms some: enough for a busy month, too few
// for a script to bury its agenda. The customers who meet it may come back
// in an hour.
constexpr std::int64_t kPendingBound = 200;
constexpr std::int64_t kFullRetrySeconds = 3600;
// 32 characters of 62: about 190 random bits.
constexpr std::size_t kTokenLength = 32;

// An id written in 1 to 18 digits; 0 for anything else.
std::int64_t idOf(std::string_view text) {
    if (text.empty() || text.size() > 18) return 0;
    if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return 0;
    return parseInt64(text);
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// Whether `text` is well-formed UTF-8 without control characters (but line
// breaks and tabs when `lines`): what a name or a note may hold, so that no
// engine refuses it and no page shows a stray control.
bool readableText(std::string_view text, bool lines) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            const bool lineBreak = b == '\n' || b == '\r' || b == '\t';
            if ((b < 0x20 && !(lines && lineBreak)) || b == 0x7F) return false;
            ++i;
            continue;
        }
        std::size_t n = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (b >= 0xC2 && b <= 0xDF) n = 2;
        if (b >= 0xE0 && b <= 0xEF) n = 3;
        if (b >= 0xF0 && b <= 0xF4) n = 4;
        if (b == 0xE0) low = 0xA0;   // overlong
        if (b == 0xED) high = 0x9F;  // UTF-16 surrogates
        if (b == 0xF0) low = 0x90;   // overlong
        if (b == 0xF4) high = 0x8F;  // past U+10FFFF
        if (n == 0 || i + n > text.size()) return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high) return false;
        for (std::size_t k = 2; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// The client's services that customers may book online, by name.
db::Result<std::vector<db::BookingService>> bookableServices(App& app, std::int64_t clientID) {
    auto all = app.store->onlineBookings().services(clientID, kMaxBookingServices);
    if (!all) return all;
    std::erase_if(*all, [](const db::BookingService& s) { return !bookableOnline(s); });
    return all;
}

// The free starts of `day` for `service` given the day's appointments; none
// when the day holds more than the page reads.
std::vector<int> freeOf(const PublicBusiness& b, const db::BookingService& service, Date day,
                        const std::vector<db::BusyTime>& taken) {
    if (static_cast<std::int64_t>(taken.size()) >= kMaxDayAppointments) return {};
    const std::vector<TakenTime> times = takenTimes(taken);
    return freeStarts(b.rules, b.account.timeZone, b.now, day, serviceMinutes(service).value_or(0),
                      times);
}

// The service and day a request names, checked against the page.
struct Chosen {
    db::BookingService service;
    Date day;
};
// Why they are no choice: the page's words (400), or the storage's failure.
struct Refusal {
    std::string text;
    std::optional<db::Error> fault;
};
base::Result<Chosen, Refusal> readChoice(App& app, const PublicBusiness& b,
                                         std::string_view serviceText, std::string_view dateText) {
    const i18n::Messages& t = b.t();
    const std::int64_t id = idOf(serviceText);
    if (id <= 0) return Refusal{std::string(t("booking.error.service")), {}};
    auto service = app.store->onlineBookings().service(b.page.clientID, id);
    if (!service && service.error().text != db::kNoRowsText) {
        return Refusal{{}, std::move(service).error()};
    }
    if (!service || !bookableOnline(*service)) {
        return Refusal{std::string(t("booking.error.service")), {}};
    }
    const auto day = parseIsoDate(dateText);
    if (!day || *day < b.days.first || *day > b.days.last) {
        const std::string first = i18n::formatDate(b.language, b.days.first);
        const std::string last = i18n::formatDate(b.language, b.days.last);
        return Refusal{t.format("booking.error.date", {{"first", first}, {"last", last}}), {}};
    }
    return Chosen{std::move(*service), *day};
}

// A phone as typed on the form: digits and the usual separators, 8 to 15
// digits; its digits, or empty when it is none.
std::string phoneDigitsOf(std::string_view phone) {
    std::string digits;
    for (const char c : phone) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (std::string_view(" +-().").find(c) == std::string_view::npos) {
            return {};
        }
    }
    if (digits.size() < 8 || digits.size() > 15) return {};
    return digits;
}

// The forms the customer's phone may be stored in: its digits as typed,
// with the country code, and without it.
std::array<std::string, 3> phoneForms(std::string_view phone, const std::string& digits,
                                      const std::string& countryCode) {
    std::array<std::string, 3> forms{digits, digits, digits};
    if (const auto international = web::whatsappNumber(phone, countryCode)) {
        forms[1] = *international;
        const std::string_view rest =
            std::string_view(*international)
                .substr(std::min(countryCode.size(), international->size()));
        if (international->starts_with(countryCode) && (rest.size() == 10 || rest.size() == 11)) {
            forms[2] = std::string(rest);
        }
    }
    return forms;
}

// The page again with the day's fresh times, after `message` (when there
// is one), what was typed kept and each refusal beside its field.
void respondWithTimes(App& app, web::ResponseWriter& w, int status, const PublicBusiness& b,
                      const Chosen& chosen, const TypedDetails& typed, std::string_view message,
                      const templates::Refusals& refusals = {}) {
    const auto services = bookableServices(app, b.page.clientID);
    if (!services) return respondStorageError(w, 500, services.error());
    const auto day =
        app.store->onlineBookings().day(b.page.clientID, isoDate(chosen.day), kMaxDayAppointments);
    if (!day) return respondStorageError(w, 500, day.error());
    HtmlWriter body(16 * 1024);
    if (!message.empty()) body << "<p class=\"error\" role=\"alert\">" << Text(message) << "</p>\n";
    writePicker(body, b, *services, chosen.service.serviceID, chosen.day);
    body << "<div id=\"times\" aria-live=\"polite\">\n";
    writeTimes(body, b, chosen.service, chosen.day, freeOf(b, chosen.service, chosen.day, *day),
               typed, refusals);
    body << "</div>\n";
    sendPublicPage(w, status, b, b.page.businessName, body);
}

// The refusals of the details a booking form holds, in the page's words.
templates::Refusals checkDetails(const PublicBusiness& b, const Chosen& chosen,
                                 const TypedDetails& typed, std::optional<int> start) {
    const i18n::Messages& t = b.t();
    templates::Refusals refusals;
    // A time the page would not offer on an empty day is past, closed or
    // off the steps: no booking changes that.
    const std::vector<int> offered =
        freeOf(b, chosen.service, chosen.day, std::vector<db::BusyTime>{});
    if (!start || !std::ranges::binary_search(offered, *start)) {
        refusals.refuse("time", std::string(t("booking.error.time")));
    }
    if (typed.name.empty() || typed.name.size() > kMaxNameBytes ||
        !readableText(typed.name, false)) {
        refusals.refuse("name",
                        t.format("booking.error.name", {{"max", std::to_string(kMaxNameBytes)}}));
    }
    if (phoneDigitsOf(typed.phone).empty() || typed.phone.size() > kMaxPhoneBytes) {
        refusals.refuse("phone",
                        t.format("booking.error.phone", {{"max", std::to_string(kMaxPhoneBytes)}}));
    }
    if (typed.note.size() > kMaxNoteBytes || !readableText(typed.note, true)) {
        refusals.refuse("note",
                        t.format("booking.error.note", {{"max", std::to_string(kMaxNoteBytes)}}));
    }
    return refusals;
}

// The picker again after `message`, when the service or day chosen is none.
void respondWithPicker(App& app, web::ResponseWriter& w, const PublicBusiness& b,
                       std::string_view message) {
    const auto services = bookableServices(app, b.page.clientID);
    if (!services) return respondStorageError(w, 500, services.error());
    HtmlWriter body(16 * 1024);
    body << "<p class=\"error\" role=\"alert\">" << Text(message) << "</p>\n";
    writePicker(body, b, *services, 0, std::nullopt);
    body << "<div id=\"times\" aria-live=\"polite\">\n";
    writeTimesHint(body, b);
    body << "</div>\n";
    sendPublicPage(w, 400, b, b.page.businessName, body);
}

}  // namespace

std::optional<PublicBusiness> openBusiness(App& app, web::ResponseWriter& w,
                                           const web::Request& r) {
    const std::string_view slug = r.param("slug");
    if (!slugWellFormed(slug)) {
        web::error(w, 404, "Booking page not found");
        return std::nullopt;
    }
    auto page = app.store->onlineBookings().published(slug);
    if (!page) {
        if (page.error().text == db::kNoRowsText) {
            web::error(w, 404, "Booking page not found");
        } else {
            respondStorageError(w, 500, page.error());
        }
        return std::nullopt;
    }
    auto account = loadAccountSettings(app.store->settings(), page->accountID);
    if (!account) {
        respondStorageError(w, 500, account.error());
        return std::nullopt;
    }
    PublicBusiness b;
    b.language = bookingLanguage(page->language, *account);
    b.rules = rulesOf(*page);
    b.now = app.now();
    b.days = bookableDays(b.rules, account->timeZone, b.now);
    b.page = std::move(*page);
    b.account = std::move(*account);
    return b;
}

void ShowBookingPage(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto b = openBusiness(app, w, r);
    if (!b) return;
    const auto services = bookableServices(app, b->page.clientID);
    if (!services) return respondStorageError(w, 500, services.error());

    HtmlWriter body(16 * 1024);
    if (services->empty()) {
        body << "<p class=\"notice\">" << Text(b->t()("booking.page.no_services")) << "</p>\n";
        writeBusinessWhatsapp(body, *b, "");
        return sendPublicPage(w, 200, *b, b->page.businessName, body);
    }
    // A picker sent without htmx comes back here with its choice; a choice
    // that is none shows the picker as it first is.
    const auto chosen = readChoice(app, *b, r.queryValue("service"), r.queryValue("date"));
    if (!chosen && chosen.error().fault) {
        return respondStorageError(w, 500, *chosen.error().fault);
    }
    writePicker(body, *b, *services, chosen ? chosen->service.serviceID : 0,
                chosen ? std::optional<Date>(chosen->day) : std::nullopt);
    body << "<div id=\"times\" aria-live=\"polite\">\n";
    if (chosen) {
        const auto day = app.store->onlineBookings().day(b->page.clientID, isoDate(chosen->day),
                                                         kMaxDayAppointments);
        if (!day) return respondStorageError(w, 500, day.error());
        writeTimes(body, *b, chosen->service, chosen->day,
                   freeOf(*b, chosen->service, chosen->day, *day), {});
    } else {
        writeTimesHint(body, *b);
    }
    body << "</div>\n";
    writeBusinessWhatsapp(body, *b, "");
    sendPublicPage(w, 200, *b, b->page.businessName, body);
}

void ShowFreeTimes(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto b = openBusiness(app, w, r);
    if (!b) return;
    HtmlWriter out;
    const std::string_view service = r.queryValue("service"), date = r.queryValue("date");
    if (service.empty() || date.empty()) {
        writeTimesHint(out, *b);
        return sendPage(w, out);
    }
    const auto chosen = readChoice(app, *b, service, date);
    if (!chosen) {
        if (chosen.error().fault) return respondStorageError(w, 500, *chosen.error().fault);
        return web::error(w, 400, chosen.error().text);
    }
    const auto day = app.store->onlineBookings().day(b->page.clientID, isoDate(chosen->day),
                                                     kMaxDayAppointments);
    if (!day) return respondStorageError(w, 500, day.error());
    writeTimes(out, *b, chosen->service, chosen->day,
               freeOf(*b, chosen->service, chosen->day, *day), {});
    sendPage(w, out);
}

void Book(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto b = openBusiness(app, w, r);
    if (!b) return;
    const i18n::Messages& t = b->t();
    if (!r.formValue("website").empty()) return sendDroppedConfirmation(w, *b);

    const auto chosen = readChoice(app, *b, r.formValue("service"), r.formValue("date"));
    if (!chosen) {
        if (chosen.error().fault) return respondStorageError(w, 500, *chosen.error().fault);
        return respondWithPicker(app, w, *b, chosen.error().text);
    }
    const TypedDetails typed{trimmed(r.formValue("name")), trimmed(r.formValue("phone")),
                             trimmed(r.formValue("note")), std::string(r.formValue("time"))};
    const auto start = typed.time.size() == 5 ? parseTimeOfDay(typed.time) : std::nullopt;
    if (const auto refusals = checkDetails(*b, *chosen, typed, start); refusals.any()) {
        return respondWithTimes(app, w, 400, *b, *chosen, typed, "", refusals);
    }
    const std::string digits = phoneDigitsOf(typed.phone);

    db::OnlineBookingRequest booking;
    booking.clientID = b->page.clientID;
    booking.serviceID = chosen->service.serviceID;
    booking.date = isoDate(chosen->day);
    booking.time = clockText(*start);
    booking.name = typed.name;
    booking.phone = typed.phone;
    booking.phoneDigits = phoneForms(typed.phone, digits, b->account.countryCode);
    booking.note = typed.note;
    booking.token = web::randomAlphanumeric(kTokenLength);
    booking.status = b->page.autoConfirm ? "confirmed" : "pending";
    booking.now = b->now;
    booking.today = isoDate(b->days.first);
    booking.pendingBound = kPendingBound;
    const auto result = app.store->onlineBookings().book(
        booking, kMaxDayAppointments, [&](const std::vector<db::BusyTime>& day) {
            return std::ranges::binary_search(freeOf(*b, chosen->service, chosen->day, day),
                                              *start);
        });
    if (!result) return respondStorageError(w, 500, result.error());
    switch (result->outcome) {
        case db::BookingOutcome::Booked:
            return sendConfirmation(w, r, *b, chosen->service, chosen->day, booking.time,
                                    booking.token);
        case db::BookingOutcome::Taken:
            return respondWithTimes(app, w, 409, *b, *chosen, typed, t("booking.page.taken"));
        case db::BookingOutcome::Full:
            w.header().set(web::http::field::retry_after, std::to_string(kFullRetrySeconds));
            return respondPublicError(w, 429, *b, t("booking.error.full"));
        case db::BookingOutcome::Closed:
            break;
    }
    web::error(w, 404, "Booking page not found");
}

void RefuseBooking(App& app, web::ResponseWriter& w, web::Request& r) {
    const std::string_view slug = r.param("slug");
    const auto page = slugWellFormed(slug) ? app.store->onlineBookings().published(slug)
                                           : db::Result<db::BookingPage>(db::noRowsError());
    if (!page)
        return web::error(w, 429, i18n::messages(i18n::Language::En)("booking.error.too_many"));
    const auto account = loadAccountSettings(app.store->settings(), page->accountID);
    const i18n::Language language =
        account ? bookingLanguage(page->language, *account) : i18n::Language::En;
    web::error(w, 429, i18n::messages(language)("booking.error.too_many"));
}

}  // namespace crm::handlers
