#include "internal/handlers/booking/booking_view.hpp"

#include <cmath>

#include "internal/calendar/local_time.hpp"
#include "internal/handlers/booking/booking_rules.hpp"
#include "internal/i18n/format.hpp"
#include "internal/templates/public_page.hpp"
#include "internal/web/respond.hpp"
#include "internal/web/whatsapp.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

// The page's address, the slug being a-z, 0-9 and '-' alone.
std::string pagePath(const PublicBusiness& b) { return "/book/" + b.page.slug; }

// The price in the account's own money format, whatever the page's language.
void writeService(HtmlWriter& out, const PublicBusiness& b, const db::BookingService& s,
                  bool checked) {
    const auto cents = static_cast<std::int64_t>(std::llround(s.price * 100));
    out << "<label><input type=\"radio\" name=\"service\" value=\"" << Number(s.serviceID)
        << "\" required" << (checked ? web::Markup(" checked") : web::Markup(""))
        << "><span class=\"what\">" << Text(s.name) << "<br><span class=\"muted\">"
        << Text(lengthText(b, s)) << "</span></span><span class=\"price\">"
        << Text(i18n::formatMoney(b.account.language, cents)) << "</span></label>\n";
}

}  // namespace

std::string lengthText(const PublicBusiness& b, const db::BookingService& service) {
    const std::string minutes = std::to_string(serviceMinutes(service).value_or(0));
    return b.t().format("booking.page.minutes", {{"minutes", minutes}});
}

void writePicker(HtmlWriter& out, const PublicBusiness& b,
                 const std::vector<db::BookingService>& services, std::int64_t chosen,
                 std::optional<Date> day) {
    const i18n::Messages& t = b.t();
    const std::string path = pagePath(b);
    out << "<form method=\"get\" action=\"" << Text(path) << "\" class=\"picker\" hx-get=\""
        << Text(path + "/times")
        << "\" hx-target=\"#times\" hx-trigger=\"change, submit\" hx-sync=\"this:replace\">\n"
           "<fieldset class=\"services\"><legend>"
        << Text(t("booking.page.services")) << "</legend>\n";
    for (const db::BookingService& s : services) {
        writeService(out, b, s, s.serviceID == chosen || services.size() == 1);
    }
    const Date shown = day.value_or(b.days.first);
    out << "</fieldset>\n<label for=\"date\">" << Text(t("booking.page.day"))
        << "</label>\n<input type=\"date\" id=\"date\" name=\"date\" required min=\""
        << Text(isoDate(b.days.first)) << "\" max=\"" << Text(isoDate(b.days.last)) << "\" value=\""
        << Text(isoDate(shown)) << "\">\n<button type=\"submit\" class=\"secondary\">"
        << Text(t("booking.page.show_times")) << "</button>\n</form>\n";
}

void writeTimesHint(HtmlWriter& out, const PublicBusiness& b) {
    out << "<p class=\"muted\">" << Text(b.t()("booking.page.pick")) << "</p>\n";
}

void writeTimes(HtmlWriter& out, const PublicBusiness& b, const db::BookingService& service,
                Date day, const std::vector<int>& starts, const TypedDetails& typed,
                const templates::Refusals& refusals) {
    const i18n::Messages& t = b.t();
    const std::string date = i18n::dateInWords(b.language, day);
    out << "<h2>" << Text(t.format("booking.page.times", {{"date", date}})) << "</h2>\n";
    const std::string_view timeError = refusals.of("time");
    const auto writeTimeError = [&] {
        if (timeError.empty()) return;
        out << "<p class=\"error\" id=\"time-error\">" << Text(timeError) << "</p>\n";
    };
    if (starts.empty()) {
        writeTimeError();
        out << "<p class=\"notice\" id=\"no-times\">" << Text(t("booking.page.no_times"))
            << "</p>\n";
        return;
    }
    out << "<form method=\"post\" action=\"" << Text(pagePath(b))
        << "\" class=\"book\">\n<input type=\"hidden\" name=\"service\" value=\""
        << Number(service.serviceID) << "\">\n<input type=\"hidden\" name=\"date\" value=\""
        << Text(isoDate(day)) << "\">\n";
    writeTimeError();
    out << "<fieldset class=\"times\" id=\"free-times\"";
    if (!timeError.empty()) out << " aria-describedby=\"time-error\"";
    out << ">\n";
    for (const int start : starts) {
        const std::string at = clockText(start);
        out << "<label><input type=\"radio\" name=\"time\" value=\"" << Text(at) << "\" required"
            << (at == typed.time ? web::Markup(" checked") : web::Markup("")) << ">" << Text(at)
            << "</label>\n";
    }
    out << "</fieldset>\n<h2>" << Text(t("booking.page.your_details")) << "</h2>\n";
    // The controls' bounds are fixed markup: they must be the ones a post
    // is checked against.
    static_assert(kMaxNameBytes == 100 && kMaxPhoneBytes == 30 && kMaxNoteBytes == 500);
    templates::writeInputField(out,
                               {.name = "name",
                                .label = t("booking.page.name"),
                                .value = typed.name,
                                .error = refusals.of("name"),
                                .lead = " type=\"text\"",
                                .attributes = " maxlength=\"100\" required autocomplete=\"name\""});
    templates::writeInputField(
        out, {.name = "phone",
              .label = t("booking.page.phone"),
              .value = typed.phone,
              .error = refusals.of("phone"),
              .lead = " type=\"tel\"",
              .attributes = " maxlength=\"30\" required autocomplete=\"tel\" inputmode=\"tel\""});
    templates::writeTextareaField(out, {.name = "note",
                                        .label = t("booking.page.note"),
                                        .value = typed.note,
                                        .error = refusals.of("note"),
                                        .attributes = " rows=\"2\" maxlength=\"500\""});
    // People never see this field; robots that fill every field do.
    out << "<div class=\"trap\" aria-hidden=\"true\"><label for=\"website\">"
        << Text(t("booking.page.trap"))
        << "</label><input type=\"text\" id=\"website\" name=\"website\" tabindex=\"-1\" "
           "autocomplete=\"off\"></div>\n<button type=\"submit\" class=\"submit\">"
        << Text(t("booking.page.book")) << "</button>\n</form>\n";
}

void writeBusinessWhatsapp(HtmlWriter& out, const PublicBusiness& b, const std::string& message) {
    const auto number = web::whatsappNumber(b.page.businessPhone, b.account.countryCode);
    if (!number) return;
    out << "<a class=\"wa\" href=\"" << Text(web::whatsappLink(*number, message))
        << "\" target=\"_blank\" rel=\"noopener\">"
        << Text(b.t().format("booking.page.whatsapp", {{"business", b.page.businessName}}))
        << "</a>\n";
}

void sendPublicPage(web::ResponseWriter& w, int status, const PublicBusiness& b,
                    std::string_view title, const HtmlWriter& body) {
    w.writeHeader(status);
    w.header().set(web::http::field::content_type, web::kHtmlType);
    w.writeOwned(templates::publicPage(b.language, title, body));
}

void respondPublicError(web::ResponseWriter& w, int status, const PublicBusiness& b,
                        std::string_view message) {
    HtmlWriter body;
    body << "<p class=\"error\" role=\"alert\">" << Text(message) << "</p>\n<p><a href=\""
         << Text(pagePath(b)) << "\">" << Text(b.t()("booking.page.back")) << "</a></p>\n";
    sendPublicPage(w, status, b, b.page.businessName, body);
}

}  // namespace crm::handlers
