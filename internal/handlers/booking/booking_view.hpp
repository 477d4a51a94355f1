#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/free_times.hpp"
#include "internal/db/online_booking_store.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/form.hpp"
#include "internal/web/html.hpp"
#include "internal/web/response_writer.hpp"

// The markup of a business's public booking pages: the day picker, the free
// times with the details form, the answers that replace them.
namespace crm::handlers {

// What every public page of one business knows: its page, its account's
// settings (zone, currency, country code) and the language it speaks.
struct PublicBusiness {
    db::BookingPage page;
    AccountSettings account;
    i18n::Language language = i18n::Language::En;
    BookingRules rules;
    BookableDays days;  // today and the last bookable day, in the account's zone
    std::int64_t now = 0;

    const i18n::Messages& t() const { return i18n::messages(language); }
};

// What the customer typed, kept when a page is drawn again.
struct TypedDetails {
    std::string name;
    std::string phone;
    std::string note;
    std::string time;  // HH:MM, checked again among the times offered
};

// The longest name, phone and note a booking keeps, in bytes.
inline constexpr std::size_t kMaxNameBytes = 100;
inline constexpr std::size_t kMaxPhoneBytes = 30;
inline constexpr std::size_t kMaxNoteBytes = 500;

// The services to choose from (the bookable ones, `chosen` checked, or the
// only one) and the day (`day` shown, between the first and last bookable
// days); changing either asks for the day's free times in place.
void writePicker(web::HtmlWriter& out, const PublicBusiness& b,
                 const std::vector<db::BookingService>& services, std::int64_t chosen,
                 std::optional<Date> day);

// The free times of `day` for `service` as choices, with the details form
// that books one (`typed` filled in, `refusals` beside the time, name,
// phone and note); or the line that there are none.
void writeTimes(web::HtmlWriter& out, const PublicBusiness& b, const db::BookingService& service,
                Date day, const std::vector<int>& starts, const TypedDetails& typed,
                const templates::Refusals& refusals = {});

// The line asking for a service and a day, where the times will be.
void writeTimesHint(web::HtmlWriter& out, const PublicBusiness& b);

// A WhatsApp link to the business with `message` typed in, captioned with
// the page's words; nothing when the business has no usable phone.
void writeBusinessWhatsapp(web::HtmlWriter& out, const PublicBusiness& b,
                           const std::string& message);

// Sends a whole public page of the business: `title` above `body`.
void sendPublicPage(web::ResponseWriter& w, int status, const PublicBusiness& b,
                    std::string_view title, const web::HtmlWriter& body);

// Answers `status` with `message` on the business's page, and a way back to
// its booking page.
void respondPublicError(web::ResponseWriter& w, int status, const PublicBusiness& b,
                        std::string_view message);

// The length of a bookable service, shown as the page's words ("45 min").
std::string lengthText(const PublicBusiness& b, const db::BookingService& service);

}  // namespace crm::handlers
