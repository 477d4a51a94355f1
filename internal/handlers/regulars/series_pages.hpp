#pragma once

#include "internal/app/app.hpp"
#include "internal/db/series_store.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/web/html.hpp"

namespace crm::handlers {

// GET /agenda/series/new?schedule_id=ID: the form that repeats an
// appointment (every 1 to 8 weeks, the same day or weekday of each month,
// until a day or for a count); 404 for another account's appointment, and
// the series' own page for one already in a series.
void NewSeriesPage(App& app, web::ResponseWriter& w, web::Request& r);

// POST /agenda/series (schedule_id, repeat, every, until or count; skip,
// repeated, for the days left out; confirm=1 to make it): without confirm,
// the preview of every occurrence with those that clash with another
// appointment of the business or fall on a day its booking hours close,
// offered to be left out, storing nothing; with it, the series, each
// occurrence an ordinary appointment, and a redirect to its page. 400 with
// the form again for a rule that makes no series (an interval of 0 or 9
// weeks, more than 52, an end before the start), 404 for another account's
// appointment.
void MakeSeries(App& app, web::ResponseWriter& w, web::Request& r);

// The appointment's customer, service, day, time and business in a line.
void writeAppointmentLine(web::HtmlWriter& out, const i18n::Messages& t,
                          const db::SeriesAppointment& a);

}  // namespace crm::handlers
