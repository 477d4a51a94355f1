#include "internal/handlers/regulars/series_change.hpp"

#include <string>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/common/status_name.hpp"
#include "internal/handlers/regulars/regulars_form.hpp"
#include "internal/handlers/regulars/series_pages.hpp"
#include "internal/i18n/format.hpp"
#include "internal/templates/form.hpp"
#include "internal/templates/page.hpp"
#include "internal/templates/styles.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

// The change as the form sent it.
struct Asked {
    std::string scope;
    std::string action;
    std::string planDate;
    std::string time;
};

void writeScope(HtmlWriter& out, const i18n::Messages& t, std::string_view current,
                std::string_view value, std::string_view caption) {
    out << "<label class=\"choice\"><input type=\"radio\" name=\"scope\" value=\"" << Text(value)
        << "\"";
    if (value == current) out << " checked";
    out << "> " << Text(t(caption)) << "</label>\n";
}

void writeOccurrences(HtmlWriter& out, const i18n::Messages& t,
                      const std::vector<db::SeriesAppointment>& all, std::int64_t current) {
    out << "<ol class=\"occurrences\">\n";
    for (const db::SeriesAppointment& o : all) {
        out << "<li id=\"occurrence-" << Number(o.scheduleID) << "\" data-status=\""
            << Text(o.status) << "\"";
        if (o.scheduleID == current) out << " aria-current=\"true\"";
        out << ">";
        if (const auto day = parseIsoDate(o.planDate)) {
            out << "<a href=\"/agenda?from=" << Text(o.planDate) << "&amp;days=1\">"
                << Text(i18n::dateInWords(t.language(), *day)) << "</a>";
        } else {
            out << Text(o.planDate);
        }
        if (!o.time.empty()) out << " · " << Text(o.time);
        out << " · <span class=\"status\">" << Text(statusName(t.language(), o.status))
            << "</span></li>\n";
    }
    out << "</ol>\n";
}

void writeChangeForm(HtmlWriter& out, const i18n::Messages& t, const db::SeriesAppointment& a,
                     const Asked& asked, const templates::Refusals& refusals) {
    out << "<h2 id=\"change\">" << Text(t("series.change_title")) << "</h2>\n"
        << "<form method=\"post\" action=\"/agenda/" << Number(a.scheduleID)
        << "/series\" class=\"stack\">\n<fieldset><legend>" << Text(t("series.scope"))
        << "</legend>\n";
    writeScope(out, t, asked.scope, "one", "series.scope.one");
    writeScope(out, t, asked.scope, "following", "series.scope.following");
    writeScope(out, t, asked.scope, "all", "series.scope.all");
    out << "</fieldset>\n";
    templates::writeRefusal(out, {.name = "scope", .error = refusals.of("scope")});
    out << "<p class=\"muted\">" << Text(t("series.done_stay")) << "</p>\n";
    templates::writeInputField(out, {.name = "plan_date",
                                     .label = t("series.new_day"),
                                     .value = asked.planDate,
                                     .error = refusals.of("plan_date"),
                                     .lead = " type=\"date\""});
    templates::writeInputField(out, {.name = "time",
                                     .label = t("series.new_time"),
                                     .value = asked.time,
                                     .error = refusals.of("time"),
                                     .lead = " type=\"time\""});
    out << "<button type=\"submit\" name=\"action\" value=\"change\">"
        << Text(t("series.save_change")) << "</button> "
        << "<button type=\"submit\" name=\"action\" value=\"cancel\">"
        << Text(t("series.cancel_them")) << "</button>\n</form>\n";
}

// The series' page, `asked` in its form; `status` 400 when refused.
void respondSeries(App& app, web::ResponseWriter& w, std::int64_t accountID,
                   const AccountSettings& settings, const db::SeriesAppointment& a,
                   const Asked& asked, const templates::Refusals& refusals,
                   const HtmlWriter& notice) {
    const i18n::Messages& t = i18n::messages(settings.language);
    HtmlWriter body;
    body << templates::kRegularsStyle << notice;
    writeAppointmentLine(body, t, a);
    if (a.seriesID == 0) {
        body << "<p class=\"notice\" id=\"no-series\">" << Text(t("series.none")) << "</p>\n"
             << "<p><a href=\"/agenda/series/new?schedule_id=" << Number(a.scheduleID) << "\">"
             << Text(t("series.make_one")) << "</a></p>\n";
    } else {
        const auto all = app.store->series().occurrences(accountID, a.seriesID);
        if (!all) return respondStorageError(w, 500, all.error());
        if (refusals.any()) writeFormError(body, refusals.first());
        writeOccurrences(body, t, *all, a.scheduleID);
        writeChangeForm(body, t, a, asked, refusals);
    }
    sendDocument(w, refusals.any() ? 400 : 200,
                 templates::page(settings.language, t("series.series_title"),
                                 templates::Section::Agenda, body));
}

std::optional<db::SeriesScope> scopeOf(std::string_view text) {
    if (text == "one") return db::SeriesScope::One;
    if (text == "following") return db::SeriesScope::Following;
    if (text == "all") return db::SeriesScope::All;
    return std::nullopt;
}

}  // namespace

void ShowSeries(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const auto a = app.store->series().appointment(*auth, pathID(r));
    if (!a) return respondMissing(w, a.error(), "Appointment not found");

    const i18n::Messages& t = i18n::messages(settings->language);
    HtmlWriter notice;
    if (const auto made = parseInt64(r.queryValue("made")); made > 0) {
        notice << "<p class=\"notice\" role=\"status\">" << Text(t.count("series.made", made))
               << "</p>\n";
    }
    if (!r.queryValue("changed").empty()) {
        notice << "<p class=\"notice\" role=\"status\">"
               << Text(t.count("series.changed", parseInt64(r.queryValue("changed"))));
        if (const auto done = parseInt64(r.queryValue("done")); done > 0) {
            notice << " " << Text(t.count("series.left_done", done));
        }
        notice << "</p>\n";
    }
    respondSeries(app, w, *auth, *settings, *a, {"", "", a->planDate, a->time},
                  templates::Refusals(), notice);
}

void ChangeSeries(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const auto a = app.store->series().appointment(*auth, pathID(r));
    if (!a) return respondMissing(w, a.error(), "Appointment not found");
    if (a->seriesID == 0) return web::error(w, 404, "Appointment not in a series");

    const i18n::Messages& t = i18n::messages(settings->language);
    const Asked asked{std::string(r.formValue("scope")), std::string(r.formValue("action")),
                      std::string(r.formValue("plan_date")), std::string(r.formValue("time"))};
    templates::Refusals refusals;
    const auto scope = scopeOf(asked.scope);
    if (!scope) refusals.refuse("scope", std::string(t("series.error.scope")));
    db::SeriesChange change;
    change.scope = scope.value_or(db::SeriesScope::One);
    change.cancel = asked.action == "cancel";
    std::optional<Date> moveTo;
    if (!change.cancel) {
        if (asked.action != "change")
            refusals.refuse("action", std::string(t("series.error.action")));
        moveTo = parseIsoDate(asked.planDate);
        if (!moveTo) refusals.refuse("plan_date", std::string(t("series.error.day")));
        if (!asked.time.empty() && !parseTimeOfDay(asked.time)) {
            refusals.refuse("time", std::string(t("series.error.time")));
        }
        if (moveTo && asked.planDate == a->planDate && asked.time == a->time) {
            refusals.refuse("plan_date", std::string(t("series.error.unchanged")));
        }
    }
    if (refusals.any()) {
        return respondSeries(app, w, *auth, *settings, *a, asked, refusals, HtmlWriter());
    }

    if (!change.cancel) {
        change.time = asked.time == a->time ? "" : asked.time;
        const auto from = parseIsoDate(a->planDate);
        if (moveTo && from && *moveTo != *from) {
            const int shift =
                static_cast<int>((date::sys_days{*moveTo} - date::sys_days{*from}).count());
            const auto all = app.store->series().occurrences(*auth, a->seriesID);
            if (!all) return respondStorageError(w, 500, all.error());
            for (const db::SeriesAppointment& o : *all) {
                const auto day = parseIsoDate(o.planDate);
                if (day) change.days.emplace_back(o.scheduleID, isoDate(addDays(*day, shift)));
            }
        } else if (moveTo && !from) {
            change.days.emplace_back(a->scheduleID, isoDate(*moveTo));
        }
    }
    const auto changed = app.store->series().change(*auth, a->scheduleID, change);
    if (!changed) return respondMissing(w, changed.error(), "Appointment not found");
    web::redirect(w, r,
                  "/agenda/" + std::to_string(a->scheduleID) +
                      "/series?changed=" + std::to_string(changed->changed) +
                      "&done=" + std::to_string(changed->leftDone));
}

}  // namespace crm::handlers
