#include "internal/handlers/regulars/series_pages.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/regulars/regulars_form.hpp"
#include "internal/handlers/regulars/series_plan.hpp"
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

constexpr std::array<std::string_view, 8> kEvery{"1", "2", "3", "4", "5", "6", "7", "8"};

// What a page of this form needs of the request.
struct Context {
    std::int64_t accountID = 0;
    AccountSettings settings;
    const i18n::Messages* t = nullptr;
};

void sendPage(web::ResponseWriter& w, const Context& c, int status, const HtmlWriter& body) {
    sendDocument(w, status,
                 templates::page(c.settings.language, (*c.t)("series.title"),
                                 templates::Section::Agenda, body));
}

void writeRepeatChoice(HtmlWriter& out, std::string_view value, std::string_view current,
                       const std::string& caption) {
    out << "<label class=\"choice\"><input type=\"radio\" name=\"repeat\" value=\"" << Text(value)
        << "\"";
    if (value == current) out << " checked";
    out << "> " << Text(caption) << "</label>\n";
}

// The form of the rule, with what was typed and the refusals beside their
// fields.
void writeRuleForm(HtmlWriter& out, const Context& c, const db::SeriesAppointment& a, Date first,
                   const SeriesAsk& ask, const templates::Refusals& refusals) {
    const i18n::Messages& t = *c.t;
    SeriesRule sample;
    sample.first = first;
    out << "<form method=\"post\" action=\"/agenda/series\" class=\"stack\">"
        << "<input type=\"hidden\" name=\"schedule_id\" value=\"" << Number(a.scheduleID)
        << "\">\n<fieldset><legend>" << Text(t("series.repeat")) << "</legend>\n";
    const std::string weekday(
        i18n::weekdayName(t.language(), date::weekday{date::sys_days{first}}.c_encoding()));
    writeRepeatChoice(out, "weekly", ask.repeat,
                      t.format("series.choice.weekly", {{"weekday", weekday}}));
    sample.repeat = Repeat::MonthlyDay;
    writeRepeatChoice(out, "monthly_day", ask.repeat, describeRule(t, sample));
    sample.repeat = Repeat::MonthlyWeekday;
    writeRepeatChoice(out, "monthly_weekday", ask.repeat, describeRule(t, sample));
    out << "</fieldset>\n";
    templates::writeRefusal(out, {.name = "repeat", .error = refusals.of("repeat")});
    std::array<templates::Option, kEvery.size()> every{};
    for (std::size_t i = 0; i < kEvery.size(); ++i) every[i] = {kEvery[i], kEvery[i]};
    templates::writeSelectField(out,
                                {.name = "every",
                                 .label = t("series.every"),
                                 .value = ask.every.empty() ? "1" : ask.every,
                                 .error = refusals.of("every")},
                                every);
    out << "<fieldset><legend>" << Text(t("series.end")) << "</legend>\n<p class=\"muted\">"
        << Text(t.format("series.end_hint", {{"max", "52"}})) << "</p>\n";
    templates::writeInputField(out, {.name = "until",
                                     .label = t("series.until"),
                                     .value = ask.until,
                                     .error = refusals.of("until"),
                                     .lead = " type=\"date\""});
    templates::writeInputField(out, {.name = "count",
                                     .label = t("series.count"),
                                     .value = ask.count,
                                     .error = refusals.of("count"),
                                     .lead = " type=\"number\"",
                                     .attributes = " min=\"2\" max=\"52\" inputmode=\"numeric\""});
    out << "</fieldset>\n<button type=\"submit\">" << Text(t("series.preview")) << "</button>\n"
        << "</form>\n";
}

// The answer when the appointment cannot start a series: its page when it
// is in one already, else why not.
bool refuseOrigin(web::ResponseWriter& w, web::Request& r, const Context& c,
                  const db::SeriesAppointment& a, int status) {
    if (a.seriesID != 0) {
        if (status == 200) {
            web::redirect(w, r, "/agenda/" + std::to_string(a.scheduleID) + "/series");
            return true;
        }
        HtmlWriter body;
        body << templates::kRegularsStyle;
        writeAppointmentLine(body, *c.t, a);
        writeFormError(body, (*c.t)("series.error.in_series"));
        body << "<p><a href=\"/agenda/" << Number(a.scheduleID) << "/series\">"
             << Text((*c.t)("series.open")) << "</a></p>\n";
        sendPage(w, c, status, body);
        return true;
    }
    if (!parseIsoDate(a.planDate)) {
        HtmlWriter body;
        body << templates::kRegularsStyle;
        writeAppointmentLine(body, *c.t, a);
        writeFormError(body, (*c.t)("series.error.no_date"));
        sendPage(w, c, status == 200 ? 200 : 400, body);
        return true;
    }
    return false;
}

// The days the owner left out, as posted.
std::set<std::string> leftOut(web::Request& r) {
    std::set<std::string> out;
    for (const auto& [name, value] : r.bodyFields()) {
        if (name == "skip") out.insert(value);
    }
    return out;
}

void writeHidden(HtmlWriter& out, web::Markup name, std::string_view value) {
    out << "<input type=\"hidden\" name=\"" << name << "\" value=\"" << Text(value) << "\">";
}

// Every occurrence with what stands in its way, each further one with the
// box that leaves it out: checked where `skip` says, or, on the first
// preview, where it clashes or the hours close.
void writePreview(HtmlWriter& out, const Context& c, const db::SeriesAppointment& a,
                  const SeriesAsk& ask, const SeriesRule& rule, const SeriesPlan& plan,
                  const std::set<std::string>* skip) {
    const i18n::Messages& t = *c.t;
    out << "<p class=\"rule\">" << Text(describeRule(t, rule)) << " · "
        << Text(t.count("series.occurrences", static_cast<std::int64_t>(plan.days.size())))
        << "</p>\n";
    if (!plan.skipped.empty()) {
        std::string months;
        for (const date::year_month m : plan.skipped) {
            if (!months.empty()) months += ", ";
            months += std::string(i18n::monthName(t.language(), static_cast<unsigned>(m.month()))) +
                      " " + std::to_string(static_cast<int>(m.year()));
        }
        out << "<p class=\"notice\" id=\"skipped-months\">"
            << Text(t.format(
                   "series.skipped_months",
                   {{"nth", t("series.nth." + std::to_string(weekdayOrdinal(rule.first)))},
                    {"weekday",
                     i18n::weekdayName(t.language(),
                                       date::weekday{date::sys_days{rule.first}}.c_encoding())},
                    {"months", months}}))
            << "</p>\n";
    }
    out << "<form method=\"post\" action=\"/agenda/series\" class=\"stack\">";
    out << "<input type=\"hidden\" name=\"schedule_id\" value=\"" << Number(a.scheduleID) << "\">";
    writeHidden(out, "repeat", ask.repeat);
    writeHidden(out, "every", ask.every);
    writeHidden(out, "until", ask.until);
    writeHidden(out, "count", ask.count);
    writeHidden(out, "confirm", "1");
    out << "\n<ol class=\"occurrences\">\n";
    for (std::size_t i = 0; i < plan.days.size(); ++i) {
        const PlannedDay& d = plan.days[i];
        const std::string iso = isoDate(d.day);
        out << "<li id=\"day-" << Text(iso) << "\""
            << (i == 0 ? web::Markup(" aria-current=\"true\"") : web::Markup(""))
            << "><span class=\"day\">" << Text(i18n::dateInWords(t.language(), d.day)) << "</span>";
        if (!a.time.empty()) out << " · " << Text(a.time);
        if (i == 0) out << " · " << Text(t("series.this_one"));
        for (const db::OtherAppointment& other : d.clashes) {
            out << "<br><span class=\"series-clash\">"
                << Text(t.format("series.clash",
                                 {{"customer", other.customerName}, {"time", other.time}}))
                << "</span>";
        }
        if (d.closed)
            out << "<br><span class=\"series-clash\">" << Text(t("series.closed")) << "</span>";
        if (i > 0) {
            const bool checked = skip ? skip->contains(iso) : (!d.clashes.empty() || d.closed);
            out << "<br><label><input type=\"checkbox\" name=\"skip\" value=\"" << Text(iso) << "\""
                << (checked ? web::Markup(" checked") : web::Markup("")) << "> "
                << Text(t("series.leave_out")) << "</label>";
        }
        out << "</li>\n";
    }
    out << "</ol>\n<button type=\"submit\">" << Text(t("series.make")) << "</button>\n</form>\n"
        << "<p><a href=\"/agenda/series/new?schedule_id=" << Number(a.scheduleID) << "\">"
        << Text(t("series.change_rule")) << "</a></p>\n";
}

}  // namespace

void writeAppointmentLine(HtmlWriter& out, const i18n::Messages& t,
                          const db::SeriesAppointment& a) {
    out << "<p class=\"appointment\"><strong class=\"customer\">"
        << Text(a.customerName.empty() ? t("series.customer_removed") : a.customerName)
        << "</strong> · <span class=\"service\">"
        << Text(a.serviceName.empty() ? t("series.service_removed") : a.serviceName)
        << "</span> · ";
    if (const auto day = parseIsoDate(a.planDate)) {
        out << Text(i18n::dateInWords(t.language(), *day));
    } else {
        out << Text(a.planDate);
    }
    if (!a.time.empty()) out << " · " << Text(a.time);
    out << " · <span class=\"client\">" << Text(a.clientName) << "</span></p>\n";
}

void NewSeriesPage(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const Context c{*auth, *settings, &i18n::messages(settings->language)};
    const auto a = app.store->series().appointment(*auth, queryFilter(r, "schedule_id"));
    if (!a) return respondMissing(w, a.error(), "Appointment not found");
    if (refuseOrigin(w, r, c, *a, 200)) return;

    HtmlWriter body;
    body << templates::kRegularsStyle;
    writeAppointmentLine(body, *c.t, *a);
    writeRuleForm(body, c, *a, *parseIsoDate(a->planDate), {"weekly", "1", "", "10"},
                  templates::Refusals());
    sendPage(w, c, 200, body);
}

void MakeSeries(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const Context c{*auth, *settings, &i18n::messages(settings->language)};
    const i18n::Messages& t = *c.t;
    const auto a = app.store->series().appointment(*auth, formInt(r, "schedule_id"));
    if (!a) return respondMissing(w, a.error(), "Appointment not found");
    if (refuseOrigin(w, r, c, *a, 400)) return;
    const Date first = *parseIsoDate(a->planDate);

    const SeriesAsk ask = readSeriesAsk(r);
    templates::Refusals refusals;
    const auto rule = seriesRule(ask, first, t, refusals);
    if (!rule) {
        HtmlWriter body;
        body << templates::kRegularsStyle;
        writeAppointmentLine(body, t, *a);
        writeFormError(body, refusals.first());
        writeRuleForm(body, c, *a, first, ask, refusals);
        return sendPage(w, c, 400, body);
    }
    const auto hours = app.store->onlineBookings().page(*auth, a->clientID);
    if (!hours) return respondStorageError(w, 500, hours.error());
    const auto plan = planSeries(app.store->series(), *auth, *a, *rule, *hours);
    if (!plan) return respondStorageError(w, 500, plan.error());

    const bool confirmed = r.formValue("confirm") == "1";
    const std::set<std::string> skip = leftOut(r);
    db::NewSeries made{
        a->scheduleID, std::string(repeatName(rule->repeat)), rule->everyWeeks, {}, app.now()};
    for (std::size_t i = 1; i < plan->days.size(); ++i) {
        const std::string iso = isoDate(plan->days[i].day);
        if (!skip.contains(iso)) made.days.push_back(iso);
    }
    if (!confirmed || made.days.empty()) {
        HtmlWriter body;
        body << templates::kRegularsStyle;
        writeAppointmentLine(body, t, *a);
        if (confirmed) writeFormError(body, t("series.error.nothing_left"));
        writePreview(body, c, *a, ask, *rule, *plan, confirmed ? &skip : nullptr);
        return sendPage(w, c, confirmed ? 400 : 200, body);
    }
    const auto id = app.store->series().create(*auth, made);
    if (!id) {
        if (id.error().text == db::kAlreadyInSeries) {
            // Another request made a series of it meanwhile.
            db::SeriesAppointment taken = *a;
            taken.seriesID = -1;
            refuseOrigin(w, r, c, taken, 400);
            return;
        }
        return respondMissing(w, id.error(), "Appointment not found");
    }
    web::redirect(w, r,
                  "/agenda/" + std::to_string(a->scheduleID) +
                      "/series?made=" + std::to_string(made.days.size() + 1));
}

}  // namespace crm::handlers
