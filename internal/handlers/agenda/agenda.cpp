#include "internal/handlers/agenda/agenda.hpp"

#include <array>
#include <string>
#include <vector>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/birthdays.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/handlers/agenda/agenda_view.hpp"
#include "internal/handlers/agenda/appointment_reply.hpp"
#include "internal/handlers/agenda/new_bookings.hpp"
#include "internal/handlers/common/page_language.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/regulars/agenda_marks.hpp"
#include "internal/i18n/format.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/message.hpp"
#include "internal/templates/page.hpp"
#include "internal/templates/styles.hpp"
#include "internal/web/respond.hpp"
#include "internal/web/url.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

constexpr int kDefaultDays = 7;
constexpr int kMaxDays = 31;
// A window's rows beyond these are left out, with a line saying so.
constexpr std::int64_t kMaxAppointments = 2000;
constexpr std::int64_t kMaxBirthdays = 500;
constexpr std::int64_t kMaxClients = 1000;

struct Window {
    Date first;
    int days = kDefaultDays;
    std::int64_t clientID = 0;
};

// "days" of the query: 1 to 31 written in digits, 7 when absent.
std::optional<int> readDays(std::string_view text) {
    if (text.empty()) return kDefaultDays;
    if (text.size() > 2) return std::nullopt;
    int days = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        days = days * 10 + (c - '0');
    }
    if (days < 1 || days > kMaxDays) return std::nullopt;
    return days;
}

// The agenda's address for a window; `from` empty for today's.
std::string agendaHref(std::string_view from, int days, std::int64_t clientID) {
    std::string href = "/agenda?";
    if (!from.empty()) href += "from=" + web::escapeQueryValue(from) + "&";
    href += "days=" + std::to_string(days);
    if (clientID > 0) href += "&client_id=" + std::to_string(clientID);
    return href;
}

void writeNavigation(HtmlWriter& out, const i18n::Messages& t, const Window& win,
                     const std::vector<db::ClientChoice>& clients) {
    out << "<p class=\"agenda-new\"><a class=\"button\" href=\"/agenda/new";
    if (win.clientID > 0) out << "?client_id=" << Number(win.clientID);
    out << "\">" << Text(t("agenda.new")) << "</a></p>\n";
    out << "<div class=\"agenda-nav\">"
        << "<a href=\""
        << Text(agendaHref(isoDate(addDays(win.first, -win.days)), win.days, win.clientID))
        << "\" rel=\"prev\">&larr; " << Text(t("agenda.previous")) << "</a>"
        << "<a href=\"" << Text(agendaHref("", win.days, win.clientID)) << "\">"
        << Text(t("agenda.today")) << "</a>"
        << "<a href=\""
        << Text(agendaHref(isoDate(addDays(win.first, win.days)), win.days, win.clientID))
        << "\" rel=\"next\">" << Text(t("agenda.next")) << " &rarr;</a>\n"
        << "<form method=\"get\" action=\"/agenda\" class=\"inline\">"
        << "<input type=\"hidden\" name=\"from\" value=\"" << Text(isoDate(win.first)) << "\">"
        << "<input type=\"hidden\" name=\"days\" value=\"" << Number(win.days) << "\">"
        << "<select name=\"client_id\" aria-label=\"" << Text(t("agenda.client"))
        << "\" onchange=\"this.form.submit()\">"
        << "<option value=\"\">" << Text(t("agenda.all_clients")) << "</option>";
    for (const db::ClientChoice& c : clients) {
        out << "<option value=\"" << Number(c.clientID) << "\"";
        if (c.clientID == win.clientID) out << " selected";
        out << ">" << Text(c.name) << "</option>";
    }
    out << "</select> <button type=\"submit\">" << Text(t("agenda.show"))
        << "</button></form></div>\n";
}

void writeDayHeading(HtmlWriter& out, const i18n::Messages& t, Date day, bool today) {
    const unsigned weekday = date::weekday{date::sys_days{day}}.c_encoding();
    out << "<section class=\"day" << (today ? web::Markup(" today") : web::Markup(""))
        << "\" id=\"day-" << Text(isoDate(day)) << "\">\n<h2>"
        << Text(t.format("agenda.day_heading",
                         {{"weekday", i18n::weekdayName(t.language(), weekday)},
                          {"date", brazilianDate(day)}}));
    if (today) out << " <span class=\"today-mark\">" << Text(t("agenda.today")) << "</span>";
    out << "</h2>\n";
}

struct DayBirthday {
    const db::BirthdayCustomer* customer;
    BirthdayInWindow when;
};

}  // namespace

void ShowAgenda(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return web::error(w, 500, settings.error().text);

    const i18n::Messages& t = i18n::messages(settings->language);

    const Date today = dateIn(settings->timeZone, app.now());
    Window win{today, kDefaultDays, queryFilter(r, "client_id")};
    if (const auto from = r.queryValue("from"); !from.empty()) {
        const auto parsed = parseIsoDate(from);
        if (!parsed) return web::error(w, 400, t("agenda.invalid_date"));
        win.first = *parsed;
    }
    const auto days = readDays(r.queryValue("days"));
    if (!days) return web::error(w, 400, t("agenda.invalid_days"));
    win.days = *days;
    const Date last = addDays(win.first, win.days - 1);

    const auto appointments = app.store->agenda().appointments(
        *auth, win.clientID, isoDate(win.first), isoDate(last), kMaxAppointments);
    if (!appointments) return web::error(w, 500, appointments.error().text);
    const auto marks =
        AgendaMarks::load(app, *auth, win.clientID, isoDate(win.first), isoDate(last));
    if (!marks) return respondStorageError(w, 500, marks.error());
    const auto undated = app.store->agenda().undatedCount(*auth, win.clientID);
    if (!undated) return web::error(w, 500, undated.error().text);
    const auto customers = app.store->agenda().birthdays(
        *auth, win.clientID, birthdayRanges(win.first, win.days), kMaxBirthdays);
    if (!customers) return web::error(w, 500, customers.error().text);
    const auto clients = app.store->agenda().clients(*auth, kMaxClients);
    if (!clients) return web::error(w, 500, clients.error().text);

    std::vector<DayBirthday> birthdays;
    for (const db::BirthdayCustomer& c : *customers) {
        const auto born = parseIsoDate(c.birthDate);
        if (!born) continue;
        if (const auto when = birthdayIn(*born, win.first, win.days)) {
            birthdays.push_back({&c, *when});
        }
    }

    HtmlWriter body(64 * 1024);
    // One column on a phone; beside the time on a wider screen.
    body << templates::kAgendaStyle;
    writeNavigation(body, t, win, *clients);
    if (const auto err = writeNewBookings(body, app, *auth, settings->language)) {
        return respondStorageError(w, 500, *err);
    }
    if (*undated > 0) {
        HtmlWriter link;
        link << "<a href=\"/scheduling\">" << Text(t("agenda.undated_link")) << "</a>";
        body << "<p class=\"notice\" id=\"undated\">";
        templates::writeMessage(body, t.count("agenda.undated", *undated), {{"link", &link}});
        body << "</p>\n";
    }
    if (static_cast<std::int64_t>(appointments->size()) == kMaxAppointments) {
        body << "<p class=\"notice\">"
             << Text(t.format("agenda.too_many", {{"n", std::to_string(kMaxAppointments)}}))
             << "</p>\n";
    }

    const PaymentForm payment = paymentFormOn(*settings, app.now());
    auto next = appointments->begin();
    for (int i = 0; i < win.days; ++i) {
        const Date day = addDays(win.first, i);
        const std::string iso = isoDate(day);
        writeDayHeading(body, t, day, day == today);
        if (next == appointments->end() || next->planDate != iso) {
            body << "<p class=\"muted empty\">" << Text(t("agenda.no_appointments")) << "</p>\n";
        } else {
            body << "<ul class=\"appts\">\n";
            for (; next != appointments->end() && next->planDate == iso; ++next) {
                writeAppointment(body, *next, *settings, payment, marks->of(next->scheduleID));
            }
            body << "</ul>\n";
        }
        bool opened = false;
        for (const DayBirthday& b : birthdays) {
            if (b.when.day != day) continue;
            if (!opened) {
                body << "<h3>" << Text(t("agenda.birthdays"))
                     << "</h3>\n<ul class=\"birthdays\">\n";
            }
            opened = true;
            writeBirthday(body, *b.customer, b.when, *settings);
        }
        if (opened) body << "</ul>\n";
        body << "</section>\n";
    }

    std::string page =
        templates::page(settings->language, t("agenda.title"), templates::Section::Agenda, body);
    w.header().set(web::http::field::content_type, web::kHtmlType);
    w.writeOwned(std::move(page));
}

void SetAppointmentStatus(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto id = pathID(r);
    const std::string status(r.formValue("status"));
    const auto language = pageLanguage(app, *auth);
    if (!agendaStatus(status)) {
        return web::error(w, 400, i18n::messages(language)("agenda.invalid_status"));
    }
    if (const auto err = setStatusUsingSessions(app, *auth, id, status)) {
        return respondFailedWrite(w, *err, language);
    }
    respondAppointment(app, w, *auth, id);
}

void RecordReminder(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto id = pathID(r);
    if (const auto err = app.store->agenda().recordReminder(*auth, id, app.now())) {
        return respondFailedWrite(w, *err, pageLanguage(app, *auth));
    }
    respondAppointment(app, w, *auth, id);
}

}  // namespace crm::handlers
