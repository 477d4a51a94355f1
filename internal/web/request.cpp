#include "internal/web/request.hpp"

#include "internal/web/cookies.hpp"
#include "internal/web/media_type.hpp"

namespace crm::web {

bool hostHeaderValid(const Message& msg) {
    const auto count = msg.count(http::field::host);
    return count == 1 || (count == 0 && msg.version() < 11);
}

Request::Request(Message msg, std::string path, std::string remoteAddr)
    : msg_(std::move(msg)), path_(std::move(path)), remoteAddr_(std::move(remoteAddr)) {
    auto query = parseFields(splitTarget(msg_.target()).second, kMaxFields);
    tooManyQueryFields_ = !query;
    if (query) query_ = std::move(*query);
}

std::string_view Request::header(std::string_view name) const {
    auto it = msg_.find(name);
    return it == msg_.end() ? std::string_view() : it->value();
}

std::string_view Request::header(http::field name) const {
    auto it = msg_.find(name);
    return it == msg_.end() ? std::string_view() : it->value();
}

std::optional<std::string> Request::cookie(std::string_view name) const {
    std::vector<std::string_view> values;
    for (auto [it, end] = msg_.equal_range(http::field::cookie); it != end; ++it) {
        values.push_back(it->value());
    }
    return readCookie(values, name);
}

void Request::parseBody() {
    bodyForm_.emplace();
    const auto verb = msg_.method();
    if (verb != http::verb::post && verb != http::verb::put && verb != http::verb::patch) return;
    if (!isFormUrlEncoded(header(http::field::content_type))) return;
    auto fields = parseFields(msg_.body(), kMaxFields);
    tooManyBodyFields_ = !fields;
    if (fields) *bodyForm_ = std::move(*fields);
}

bool Request::tooManyBodyFields() {
    if (!bodyForm_) parseBody();
    return tooManyBodyFields_;
}

const Params& Request::bodyFields() {
    if (!bodyForm_) parseBody();
    return *bodyForm_;
}

std::string_view Request::formValue(std::string_view key) {
    if (!bodyForm_) parseBody();
    for (const auto& [k, v] : *bodyForm_) {
        if (k == key) return v;
    }
    return queryValue(key);
}

std::string_view Request::queryValue(std::string_view key) const {
    for (const auto& [k, v] : query_) {
        if (k == key) return v;
    }
    return {};
}

std::string_view Request::param(std::string_view name) const {
    for (const auto& [k, v] : params_) {
        if (k == name) return v;
    }
    return {};
}

void Request::setParam(std::string_view name, std::string value) {
    for (auto& [k, v] : params_) {
        if (k == name) {
            v = std::move(value);
            return;
        }
    }
    params_.emplace_back(std::string(name), std::move(value));
}

}  // namespace crm::web
