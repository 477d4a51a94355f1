#include "internal/handlers/regulars/agenda_marks.hpp"

#include "internal/calendar/local_time.hpp"
#include "internal/handlers/regulars/pix_code.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/web/whatsapp.hpp"

namespace crm::handlers {

using web::Number;
using web::Text;

db::Result<AgendaMarks> AgendaMarks::load(App& app, std::int64_t accountID, std::int64_t clientID,
                                          std::string_view first, std::string_view last) {
    AgendaMarks out;
    const auto series = app.store->series().marks(accountID, clientID, first, last);
    if (!series) return series.error();
    for (const db::SeriesMark& m : *series) out.marks_[m.scheduleID].series = m;
    const auto packages = app.store->packages().marks(accountID, clientID, first, last);
    if (!packages) return packages.error();
    for (const db::PackageMark& m : *packages) out.marks_[m.scheduleID].package = m;
    const auto owed = app.store->pix().unpaidOfAppointments(accountID, clientID, first, last);
    if (!owed) return owed.error();
    // An appointment with several owed payments asks for the first.
    for (const db::PixPayment& p : *owed) {
        AppointmentMarks& m = out.marks_[p.scheduleID];
        if (!m.owed) m.owed = p;
    }
    return out;
}

const AppointmentMarks* AgendaMarks::of(std::int64_t scheduleID) const {
    const auto found = marks_.find(scheduleID);
    return found == marks_.end() ? nullptr : &found->second;
}

void writeMarks(web::HtmlWriter& out, const AccountSettings& settings,
                const std::string& customerPhone, std::int64_t scheduleID,
                const AppointmentMarks* marks) {
    const i18n::Messages& t = i18n::messages(settings.language);
    out << "<div class=\"regular\">";
    if (marks && marks->series) {
        out << "<a class=\"series-mark\" href=\"/agenda/" << Number(scheduleID) << "/series\">"
            << Text(t.format("agenda_marks.series",
                             {{"occurrence", std::to_string(marks->series->occurrence)},
                              {"occurrences", std::to_string(marks->series->occurrences)}}))
            << "</a>";
    } else {
        out << "<a class=\"series-new\" href=\"/agenda/series/new?schedule_id="
            << Number(scheduleID) << "\">" << Text(t("agenda_marks.repeat")) << "</a>";
    }
    if (marks && marks->package) {
        out << " · <span class=\"package-mark\">"
            << Text(t.format("agenda_marks.package",
                             {{"used", std::to_string(marks->package->used)},
                              {"sessions", std::to_string(marks->package->sessions)}}))
            << "</span>";
    }
    if (marks && marks->owed) {
        const db::PixPayment& p = *marks->owed;
        out << " · <a class=\"pix-link\" href=\"/payments/" << Number(p.paymentID) << "/pix\">"
            << Text(t("agenda_marks.pix")) << "</a>";
        const auto code = paymentCode(p);
        const auto number = web::whatsappNumber(customerPhone, settings.countryCode);
        if (code && number) {
            out << " <a class=\"wa wa-owed\" href=\""
                << Text(web::whatsappLink(*number,
                                          paymentMessage(settings.messageLanguage, p, *code)))
                << "\" target=\"_blank\" rel=\"noopener\">" << Text(t("agenda_marks.ask_pix"))
                << "</a>";
        }
    }
    out << "</div>\n";
}

void writeCancelSeries(web::HtmlWriter& out, const i18n::Messages& t, std::int64_t scheduleID,
                       std::string_view caption) {
    out << "<a class=\"ask-scope\" href=\"/agenda/" << Number(scheduleID)
        << "/series#change\" title=\"" << Text(t("agenda_marks.cancel_asks")) << "\">"
        << Text(caption) << "…</a>";
}

db::Err setStatusUsingSessions(App& app, std::int64_t accountID, std::int64_t scheduleID,
                               std::string_view status) {
    const auto settings = loadAccountSettings(app.store->settings(), accountID);
    if (!settings) return settings.error();
    const std::string today = isoDate(dateIn(settings->timeZone, app.now()));
    const auto use =
        app.store->packages().setStatus(accountID, scheduleID, status, today, app.now());
    if (!use) return use.error();
    return std::nullopt;
}

}  // namespace crm::handlers
