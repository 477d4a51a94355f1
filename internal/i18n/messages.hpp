#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "internal/i18n/language.hpp"

// The texts of the pages beyond the record lists and of the messages, one
// catalogue per language (internal/i18n/messages/TAG.txt, embedded at build
// time). A page asks for a key; the catalogue of the account's language
// answers.
namespace crm::i18n {

using MessageValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;

class Messages {
public:
    Messages(Language language, std::string_view catalogue);

    Language language() const { return language_; }

    // The text of `key`; the key itself when the catalogue lacks it (a test
    // keeps every key in every catalogue, so a page never shows one).
    std::string_view operator()(std::string_view key) const;

    // The text of `key` with each "{name}" of `values` replaced by its value
    // (plain text: the caller escapes the result for its format).
    std::string format(std::string_view key, MessageValues values) const;

    // The text of "key.one" when `n` is 1, else of "key.other", with "{n}"
    // replaced by `n` and each of `values` as format does.
    std::string count(std::string_view key, std::int64_t n, MessageValues values = {}) const;

    // Every key and its text, for the catalogue's own checks.
    const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }

private:
    Language language_;
    std::map<std::string, std::string, std::less<>> entries_;
};

// The catalogue of `language`, read once.
const Messages& messages(Language language);

// `text` with each "{name}" of `values` replaced, in one pass (a value that
// holds a "{name}" stays as it is).
std::string fill(std::string_view text, MessageValues values);

}  // namespace crm::i18n
