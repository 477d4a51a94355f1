#include "internal/handlers/booking/booking_form.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "internal/calendar/opening_hours.hpp"
#include "internal/handlers/booking/booking_rules.hpp"

namespace crm::handlers {
namespace {

// The first segments of the server's own paths, and words a visitor could
// take for the server's rather than a business's.
constexpr std::string_view kReserved[] = {
    "about",     "account",  "admin",      "agenda",   "answers",  "api",     "app",
    "assets",    "auth",     "book",       "booking",  "calendar", "clients", "customers",
    "dashboard", "export",   "healthz",    "help",     "icons",    "login",   "logout",
    "manage",    "manifest", "metrics",    "new",      "payments", "people",  "questions",
    "readyz",    "reports",  "scheduling", "services", "settings", "signup",  "static",
    "support",   "times",    "www",
};

bool checked(std::string_view value) { return value == "1" || value == "on" || value == "true"; }

// A whole number of at most 7 digits; nullopt for anything else.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    if (text.empty() || text.size() > 7) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// The slug as typed, with capitals read as small letters.
std::string slugOf(std::string_view typed) {
    std::string slug = trimmed(typed);
    for (char& c : slug) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return slug;
}

void checkSlug(const BookingFormValues& typed, db::BookingPage& page, templates::Refusals& out,
               const i18n::Messages& t) {
    page.slug = slugOf(typed.slug);
    if (page.slug.empty()) {
        if (page.enabled) out.refuse("slug", std::string(t("booking.error.slug_needed")));
    } else if (!slugWellFormed(page.slug)) {
        out.refuse("slug", std::string(t("booking.error.slug_form")));
    } else if (slugReserved(page.slug)) {
        out.refuse("slug", t.format("booking.error.slug_reserved", {{"slug", page.slug}}));
    }
}

void checkServices(const BookingFormValues& typed, const std::vector<db::BookingService>& services,
                   CheckedBooking& out, const i18n::Messages& t) {
    for (const db::BookingService& s : services) {
        const auto found = typed.services.find(s.serviceID);
        if (found == typed.services.end()) continue;
        const std::string field = "minutes_" + std::to_string(s.serviceID);
        db::ServiceBookingChoice choice{s.serviceID, found->second.bookable, 0};
        if (const std::string text = trimmed(found->second.minutes); !text.empty()) {
            const auto n = wholeNumber(text);
            if (!n || *n < 1 || *n > kMaxServiceMinutes) {
                out.refusals.refuse(field,
                                    t.format("booking.error.minutes", {{"service", s.name}}));
                continue;
            }
            choice.minutes = *n;
        }
        if (choice.bookable && choice.minutes == 0) {
            out.refusals.refuse(field, t.format("booking.error.no_length", {{"service", s.name}}));
            continue;
        }
        out.services.push_back(choice);
    }
}

}  // namespace

bool slugWellFormed(std::string_view slug) {
    if (slug.size() < 3 || slug.size() > kMaxSlugBytes) return false;
    return std::ranges::all_of(
        slug, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool slugReserved(std::string_view slug) {
    return std::ranges::find(kReserved, slug) != std::end(kReserved);
}

BookingFormValues storedValues(const db::BookingPage& stored,
                               const std::vector<db::BookingService>& services) {
    const db::BookingPage page = withDefaults(stored);
    BookingFormValues v;
    v.clientID = page.clientID;
    v.enabled = page.enabled;
    v.slug = page.slug;
    v.language = page.language;
    v.hours = page.hours;
    v.closed = page.closedDays;
    for (std::size_t i = 0; i < kNumberFields.size(); ++i) {
        v.numbers[i] = std::to_string(page.*kNumberFields[i].value);
    }
    v.autoConfirm = page.autoConfirm;
    for (const db::BookingService& s : services) {
        const auto length = serviceMinutes(s);
        v.services[s.serviceID] = {s.configured ? s.bookable : length.has_value(),
                                   length ? std::to_string(*length) : std::string()};
    }
    return v;
}

BookingFormValues postedValues(web::Request& r, std::int64_t clientID,
                               const std::vector<db::BookingService>& services) {
    BookingFormValues v;
    v.clientID = clientID;
    v.enabled = checked(r.formValue("enabled"));
    v.slug = r.formValue("slug");
    v.language = r.formValue("language");
    for (const WeekdayField& f : kWeekdayFields) v.hours[f.day] = r.formValue(f.name.text());
    v.closed = r.formValue("closed");
    for (std::size_t i = 0; i < kNumberFields.size(); ++i) {
        v.numbers[i] = r.formValue(kNumberFields[i].name.text());
    }
    v.autoConfirm = checked(r.formValue("auto_confirm"));
    // A service added after the form was drawn has no fields in it.
    std::set<std::string_view> named;
    for (const auto& field : r.bodyFields()) named.insert(field.first);
    for (const db::BookingService& s : services) {
        const std::string id = std::to_string(s.serviceID);
        if (!named.contains("minutes_" + id)) continue;
        v.services[s.serviceID] = {checked(r.formValue("bookable_" + id)),
                                   std::string(r.formValue("minutes_" + id))};
    }
    return v;
}

CheckedBooking checkBookingForm(const BookingFormValues& typed, const db::BookingPage& stored,
                                const std::vector<db::BookingService>& services,
                                const i18n::Messages& t) {
    CheckedBooking out;
    db::BookingPage& page = out.page;
    const db::BookingPage defaults = withDefaults(db::BookingPage{});
    page.clientID = stored.clientID;
    page.accountID = stored.accountID;
    page.enabled = typed.enabled;
    page.autoConfirm = typed.autoConfirm;
    checkSlug(typed, page, out.refusals, t);

    if (!typed.language.empty()) {
        if (const auto chosen = i18n::parseLanguage(typed.language)) {
            page.language = std::string(i18n::tagOf(*chosen));
        } else {
            out.refusals.refuse("language", std::string(t("booking.error.language")));
        }
    }
    for (const WeekdayField& f : kWeekdayFields) {
        if (const auto hours = parseOpeningHours(typed.hours[f.day])) {
            page.hours[f.day] = formatOpeningHours(*hours);
        } else {
            out.refusals.refuse(f.name.text(),
                                t.format("booking.error.hours", {{"weekday", t(f.caption)}}));
        }
    }
    if (const auto closed = parseClosedDays(typed.closed)) {
        page.closedDays = formatClosedDays(*closed);
    } else {
        out.refusals.refuse("closed", std::string(t("booking.error.closed")));
    }
    for (std::size_t i = 0; i < kNumberFields.size(); ++i) {
        const NumberField& f = kNumberFields[i];
        const std::string text = trimmed(typed.numbers[i]);
        if (text.empty()) {
            page.*f.value = defaults.*f.value;
            continue;
        }
        const auto n = wholeNumber(text);
        if (n && *n >= f.min && *n <= f.max) {
            page.*f.value = *n;
            continue;
        }
        const std::string min = std::to_string(f.min), max = std::to_string(f.max);
        out.refusals.refuse(f.name.text(),
                            t.format("booking.error.number",
                                     {{"field", t(f.caption)}, {"min", min}, {"max", max}}));
    }
    checkServices(typed, services, out, t);
    return out;
}

}  // namespace crm::handlers
