#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/error.hpp"
#include "internal/handlers/common/document_reply.hpp"
#include "internal/web/html.hpp"
#include "internal/web/response_writer.hpp"

// What the forms of series, packages and PIX share beside the shared form
// writer: a field of a page that holds one form per business (its id then
// carries the business), and the answer when a record is out of reach.
namespace crm::handlers {

// One input: its label above, the value as typed, the error (empty when
// none) right below it, tied to the input for screen readers.
struct FormField {
    web::Markup name;
    std::string_view label;
    std::string_view value;
    std::string_view error = {};
    web::Markup type = "text";
    web::Markup extra = "";  // further attributes, each with a leading space
    std::string_view hint = {};
    // Where a page holds the field more than once: its id is the name, "-"
    // and this number.
    std::int64_t idSuffix = 0;
};

void writeField(web::HtmlWriter& out, const FormField& field);

// A paragraph with an error of the whole form, for a screen reader too.
void writeFormError(web::HtmlWriter& out, std::string_view message);

// 404 when `err` says nothing was found, else the storage error's answer.
void respondMissing(web::ResponseWriter& w, const db::Error& err, std::string_view notFound);

}  // namespace crm::handlers
