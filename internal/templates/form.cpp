#include "internal/templates/form.hpp"

namespace crm::templates {
namespace {

using web::Markup;
using web::Text;

// The attributes a refused control carries, after its name.
void writeId(web::HtmlWriter& out, const Field& field) {
    out << field.name << Text(field.idSuffix);
}

void writeInvalid(web::HtmlWriter& out, const Field& field) {
    if (field.error.empty()) return;
    out << " aria-invalid=\"true\" aria-describedby=\"";
    writeId(out, field);
    out << "-error\"";
}

void writeLabel(web::HtmlWriter& out, const Field& field) {
    out << "<label for=\"";
    writeId(out, field);
    out << "\">" << Text(field.label) << "</label>\n";
}

void openControl(web::HtmlWriter& out, Markup element, const Field& field) {
    out << "<" << element << field.lead << " id=\"";
    writeId(out, field);
    out << "\" name=\"" << field.name << "\"";
    writeInvalid(out, field);
    out << field.attributes;
}

}  // namespace

void Refusals::refuse(std::string_view field, std::string message) {
    if (!of(field).empty()) return;
    items_.emplace_back(std::string(field), std::move(message));
}

std::string_view Refusals::of(std::string_view field) const {
    for (const auto& [name, message] : items_) {
        if (name == field) return message;
    }
    return {};
}

std::string_view Refusals::first() const {
    return items_.empty() ? std::string_view{} : std::string_view(items_.front().second);
}

void writeRefusal(web::HtmlWriter& out, const Field& field) {
    if (field.error.empty()) return;
    out << "<p class=\"error\" id=\"";
    writeId(out, field);
    out << "-error\">" << Text(field.error) << "</p>\n";
}

void writeInputField(web::HtmlWriter& out, const Field& field) {
    writeLabel(out, field);
    openControl(out, "input", field);
    out << " value=\"" << Text(field.value) << "\">\n";
    writeRefusal(out, field);
}

void writeTextareaField(web::HtmlWriter& out, const Field& field) {
    writeLabel(out, field);
    openControl(out, "textarea", field);
    out << ">" << Text(field.value) << "</textarea>\n";
    writeRefusal(out, field);
}

void writeSelectField(web::HtmlWriter& out, const Field& field, std::span<const Option> options) {
    writeLabel(out, field);
    openControl(out, "select", field);
    out << ">";
    for (const Option& option : options) {
        out << "<option value=\"" << Text(option.value) << "\"";
        if (option.value == field.value) out << " selected";
        out << ">" << Text(option.caption) << "</option>";
    }
    out << "</select>\n";
    writeRefusal(out, field);
}

namespace {

void writeWrapped(web::HtmlWriter& out, const Field& field, bool withValue) {
    out << "<label>" << Text(field.label) << " <input" << field.lead << " name=\"" << field.name
        << "\"";
    writeInvalid(out, field);
    out << field.attributes;
    if (withValue && !field.value.empty()) out << " value=\"" << Text(field.value) << "\"";
    out << "></label>\n";
    writeRefusal(out, field);
}

}  // namespace

void writeWrappedInput(web::HtmlWriter& out, const Field& field) { writeWrapped(out, field, true); }

void writeLabelledSecret(web::HtmlWriter& out, const Field& field) {
    writeWrapped(out, field, false);
}

}  // namespace crm::templates
