#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The reminder and greeting messages an account writes with placeholders.
namespace crm::handlers {

using Placeholders = std::vector<std::pair<std::string_view, std::string>>;

// Most bytes of one placeholder's value put into a message: a longer value
// is cut, at a character's start.
inline constexpr std::size_t kMaxPlaceholderBytes = 1024;

// Most bytes of a filled message: a short template of repeated
// placeholders cannot make a page grow by megabytes per row.
inline constexpr std::size_t kMaxMessageBytes = 4 * 1024;

// `text` with each "{name}" of `values` replaced by its value, in one pass:
// a value that itself holds "{name}" stays as it is, and a brace that opens
// no known placeholder is kept. Values are cut to kMaxPlaceholderBytes and
// the message to kMaxMessageBytes, each at a character's start.
std::string fillTemplate(std::string_view text, const Placeholders& values);

// `text` without each "{name}" and the spaces before it, and without the
// word that joins it to the sentence when that word is one of "às", "as",
// "at" or "@": what a message says when it has no value for `name` (an
// appointment without a time reads "sexta-feira, 18/12/2026.", never
// "às .").
std::string withoutPlaceholder(std::string_view text, std::string_view name);

// The first word of a name ("Ana" of "  Ana  Souza").
std::string firstName(std::string_view name);

// The weekday of `c_encoding` (0 Sunday to 6 Saturday) as a Brazilian
// Portuguese message names it ("segunda-feira").
std::string_view weekdayPt(unsigned c_encoding);

}  // namespace crm::handlers
