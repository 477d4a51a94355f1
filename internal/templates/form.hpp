#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/web/html.hpp"

// The form writer of the pages beyond the record lists. A refused form is
// sent again whole: each field keeps what was typed, and a refused field
// carries its message beside it (aria-invalid, and a <p class="error"> the
// control names with aria-describedby), so nothing typed is lost.
namespace crm::templates {

// The refusals of one posted form, by field name, in the order found.
class Refusals {
public:
    // Records `message` for `field`; a field keeps its first refusal.
    void refuse(std::string_view field, std::string message);
    // The message of `field`, empty when it was accepted.
    std::string_view of(std::string_view field) const;
    bool any() const { return !items_.empty(); }
    // The first refusal's message, empty when there is none.
    std::string_view first() const;

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// One field: its name (also the control's id, followed by `idSuffix` where
// a page holds the same form many times), the label's text, the value the
// control shows (after a refusal, what was typed), the refusal message
// (empty when none) and the control's fixed attributes, before the id
// (`lead`, e.g. " type=\"date\"") and after the name (`attributes`, e.g.
// " required maxlength=\"64\"").
struct Field {
    web::Markup name;
    std::string_view label{};
    std::string_view value{};
    std::string_view error{};
    web::Markup lead = "";
    web::Markup attributes = "";
    std::string_view idSuffix{};
};

// A choice of a select.
struct Option {
    std::string_view value;
    std::string_view caption;
};

// <label for>, then <input ... value="...">, then the refusal, each ending
// its line.
void writeInputField(web::HtmlWriter& out, const Field& field);
// The same with a <textarea> holding the value.
void writeTextareaField(web::HtmlWriter& out, const Field& field);
// The same with a <select> of `options`, the one whose value is the field's
// selected.
void writeSelectField(web::HtmlWriter& out, const Field& field, std::span<const Option> options);
// <label>LABEL <input ...></label> with no id, its value only when it has
// one, then the refusal.
void writeWrappedInput(web::HtmlWriter& out, const Field& field);
// The same never sending a value back: for a password.
void writeLabelledSecret(web::HtmlWriter& out, const Field& field);

// The refusal paragraph of `field`, when it has one.
void writeRefusal(web::HtmlWriter& out, const Field& field);

}  // namespace crm::templates
