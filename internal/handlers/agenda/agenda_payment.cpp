#include "internal/handlers/agenda/agenda_payment.hpp"

#include <string>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/handlers/agenda/agenda_view.hpp"
#include "internal/handlers/agenda/appointment_reply.hpp"
#include "internal/handlers/common/document_reply.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/i18n/format.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/page.hpp"
#include "internal/templates/styles.hpp"
#include "internal/web/respond.hpp"
#include "internal/web/url.hpp"

namespace crm::handlers {
namespace {

bool fromHtmx(const web::Request& r) { return r.header("HX-Request") == "true"; }

// The answer of a row's form: its row for htmx; without it, the agenda
// from the appointment's day, or (refused) a page holding the row.
void answerRow(App& app, web::ResponseWriter& w, web::Request& r, std::int64_t accountID,
               const AccountSettings& settings, const db::Appointment& a, int status,
               const PaymentForm* typed) {
    if (fromHtmx(r)) return respondAppointment(app, w, accountID, a.scheduleID, status, typed);
    if (status == 200) {
        return web::redirect(w, r, "/agenda?from=" + web::escapeQueryValue(a.planDate));
    }
    web::HtmlWriter body;
    body << templates::kAgendaStyle << "<ul class=\"appts\">\n";
    writeAppointment(body, a, settings, *typed);
    body << "</ul>\n";
    const i18n::Messages& t = i18n::messages(settings.language);
    sendDocument(w, status,
                 templates::page(settings.language, t("payment.saved_title"),
                                 templates::Section::Agenda, body));
}

}  // namespace

void RecordPayment(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const std::int64_t id = pathID(r);
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const i18n::Messages& t = i18n::messages(settings->language);
    const auto appointment = app.store->agenda().appointment(*auth, id);
    if (!appointment) return respondFailedWrite(w, appointment.error(), settings->language);

    PaymentForm typed = paymentFormOn(*settings, app.now());
    typed.amount = r.formValue("amount");
    typed.method = r.formValue("payment_method");
    typed.day = r.formValue("payment_date");
    templates::Refusals refusals;
    const auto cents = i18n::parseMoney(settings->language, typed.amount);
    if (!cents || *cents <= 0) refusals.refuse("amount", std::string(t("payment.bad_amount")));
    if (!paymentMethod(typed.method)) {
        refusals.refuse("payment_method", std::string(t("payment.bad_method")));
    }
    if (!parseIsoDate(typed.day)) {
        refusals.refuse("payment_date", std::string(t("payment.bad_date")));
    }
    if (refusals.any()) {
        typed.refusals = &refusals;
        return answerRow(app, w, r, *auth, *settings, *appointment, 400, &typed);
    }

    const auto made = app.store->booking().recordPayment({.accountID = *auth,
                                                          .scheduleID = id,
                                                          .cents = *cents,
                                                          .method = typed.method,
                                                          .day = typed.day,
                                                          .now = app.now()});
    if (!made) return respondFailedWrite(w, made.error(), settings->language);
    answerRow(app, w, r, *auth, *settings, *appointment, 200, nullptr);
}

void UndoPayment(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const std::int64_t id = pathID(r);
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const auto appointment = app.store->agenda().appointment(*auth, id);
    if (!appointment) return respondFailedWrite(w, appointment.error(), settings->language);
    const PaymentForm today = paymentFormOn(*settings, app.now());
    if (const auto err = app.store->booking().undoPayment(*auth, id, today.todayStart)) {
        if (err->text == db::kNoRowsText) {
            return web::error(w, 409, i18n::messages(settings->language)("payment.undo_late"));
        }
        return respondStorageError(w, 500, *err);
    }
    answerRow(app, w, r, *auth, *settings, *appointment, 200, nullptr);
}

}  // namespace crm::handlers
