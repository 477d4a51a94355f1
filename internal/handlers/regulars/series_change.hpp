#pragma once

#include "internal/app/app.hpp"

namespace crm::handlers {

// GET /agenda/{id}/series: the series of appointment `id`, every
// occurrence with its status, and the form that changes or cancels this
// one, this and the following, or all of them. For an appointment in no
// series, the link that makes one; 404 for another account's.
void ShowSeries(App& app, web::ResponseWriter& w, web::Request& r);

// POST /agenda/{id}/series (scope = one, following or all; action = change
// with plan_date and time, or cancel): applies the change to the
// occurrences the scope reaches, leaving those already done as they are,
// and redirects to the series' page. A day moved moves every occurrence
// reached by as many days. 400 with the form again when no scope is chosen
// or nothing would change; 404 for another account's appointment or one in
// no series.
void ChangeSeries(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
