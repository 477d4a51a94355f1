#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/db/table.hpp"
#include "internal/handlers/app.hpp"
#include "internal/handlers/record_actions.hpp"
#include "internal/web/respond.hpp"
#include "internal/web/router.hpp"

// A record kind's five routes, from what its kind file states: the list
// page, the form checks, the detail page. The route table mounts each kind
// with one line.
namespace crm::handlers {

template <class Record>
struct KindPages {
    AppHandler list = nullptr;                // GET on the collection
    FormCheck<Record> check = nullptr;        // the create form's checks
    FormCheck<Record> updateCheck = nullptr;  // the update form's, when not the same
    std::string_view notFound = "";           // 404 text of a missing record
    ViewWriter<Record> view = nullptr;        // the detail page
    bool answersInHtml = false;               // a create answers text/html, a delete "OK"
};

// Registers GET and POST on `prefix`, and GET, PUT and DELETE on
// `prefix/{id}`, for kind Record; and the bounds of its form fields (its
// column table's) with the application. `app` and `pages` outlive the router.
template <class Record>
void mountKind(web::Router& root, App& app, std::string prefix, const KindPages<Record>& pages) {
    for (const auto& c : db::Table<Record>::kColumns) {
        if (!c.form.empty()) app.fieldBounds.set(c.form, c.bound);
    }
    auto group = std::make_shared<web::Router>();
    group->get("/", on(app, pages.list));
    group->post("/", [&app, &pages](web::ResponseWriter& w, web::Request& r) {
        createRecord<Record>(app, w, r, pages.check, pages.answersInHtml);
    });
    group->get("/{id}", [&app, &pages](web::ResponseWriter& w, web::Request& r) {
        viewRecord(app, w, r, pages.notFound, pages.view);
    });
    group->put("/{id}", [&app, &pages](web::ResponseWriter& w, web::Request& r) {
        updateRecord<Record>(app, w, r, pages.updateCheck ? pages.updateCheck : pages.check);
    });
    group->del("/{id}", [&app, &pages](web::ResponseWriter& w, web::Request& r) {
        if (!deleteRecord<Record>(app, w, r) || !pages.answersInHtml) return;
        w.header().set(web::http::field::content_type, web::kHtmlType);
        w.write("OK");
    });
    root.mount(std::move(prefix), std::move(group));
}

}  // namespace crm::handlers
