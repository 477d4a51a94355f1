#include "internal/handlers/agenda/appointment_reply.hpp"

#include "internal/calendar/local_time.hpp"
#include "internal/handlers/agenda/agenda_view.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/regulars/agenda_marks.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {

PaymentForm paymentFormOn(const AccountSettings& settings, std::int64_t now) {
    const Date today = dateIn(settings.timeZone, now);
    PaymentForm form;
    form.today = isoDate(today);
    form.todayStart = unixAt(settings.timeZone, today, 0);
    return form;
}

void respondAppointment(App& app, web::ResponseWriter& w, std::int64_t accountID, std::int64_t id,
                        int status, const PaymentForm* typed) {
    const auto settings = loadAccountSettings(app.store->settings(), accountID);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const auto appointment = app.store->agenda().appointment(accountID, id);
    if (!appointment) {
        if (appointment.error().text != db::kNoRowsText) {
            return respondStorageError(w, 500, appointment.error());
        }
        return web::error(w, 404, i18n::messages(settings->language)("agenda.not_found"));
    }
    const auto marks =
        AgendaMarks::load(app, accountID, 0, appointment->planDate, appointment->planDate);
    if (!marks) return respondStorageError(w, 500, marks.error());
    web::HtmlWriter out;
    writeAppointment(out, *appointment, *settings,
                     typed != nullptr ? *typed : paymentFormOn(*settings, app.now()),
                     marks->of(id));
    if (status != 200) w.writeHeader(status);
    sendPage(w, out);
}

void respondFailedWrite(web::ResponseWriter& w, const db::Error& err, i18n::Language language) {
    if (err.text == db::kNoRowsText) {
        return web::error(w, 404, i18n::messages(language)("agenda.not_found"));
    }
    respondStorageError(w, 500, err);
}

}  // namespace crm::handlers
