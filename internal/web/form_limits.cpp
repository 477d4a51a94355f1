#include "internal/web/form_limits.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "internal/web/respond.hpp"

namespace crm::web {
namespace {

constexpr std::array<std::string_view, 4> kTextFields = {"notes", "description", "question",
                                                         "answer"};

bool changesState(http::verb method) {
    return method == http::verb::post || method == http::verb::put || method == http::verb::patch;
}

// A field name fit to repeat in a message: a short plain identifier.
bool plainName(std::string_view name) {
    return !name.empty() && name.size() <= 32 && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

// The message for the first value over its limit, if any.
std::optional<std::string> overLimit(const Params& fields) {
    for (const auto& [name, value] : fields) {
        const auto limit = fieldLimit(name);
        if (value.size() <= limit) continue;
        return fmt::format("{} is too long: at most {} bytes",
                           plainName(name) ? fmt::format("Field \"{}\"", name) : "A form field",
                           limit);
    }
    return std::nullopt;
}

}  // namespace

std::size_t fieldLimit(std::string_view name) {
    return std::ranges::find(kTextFields, name) != kTextFields.end() ? kMaxTextFieldBytes
                                                                     : kMaxFieldBytes;
}

Middleware limitFormFields() {
    return [](Handler next) -> Handler {
        return [next = std::move(next)](ResponseWriter& w, Request& r) {
            if (r.tooManyQueryFields()) {
                return error(w, 400, fmt::format("Too many query fields: at most {}", kMaxFields));
            }
            if (changesState(r.message().method())) {
                if (r.tooManyBodyFields()) {
                    return error(w, 413,
                                 fmt::format("Too many form fields: at most {}", kMaxFields));
                }
                auto message = overLimit(r.bodyFields());
                if (!message) message = overLimit(r.queryFields());
                if (message) return error(w, 400, *message);
            }
            next(w, r);
        };
    };
}

}  // namespace crm::web
