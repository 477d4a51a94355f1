#include "internal/db/error.hpp"

#include <fmt/format.h>

namespace crm::db {
namespace {

// Double-quotes a text: a backslash goes before each '"' and each backslash,
// a line feed, carriage return and tab become \n, \r and \t, the other bytes
// below 0x20 and 0x7f become \xHH (two lower-case hex digits), and every
// other byte stays as it is.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\x{:02x}", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace

Error plainError(std::string text) { return Error{std::move(text), 0}; }

Error noRowsError() { return Error{std::string(kNoRowsText), 0}; }

Error ownerGoneError() { return Error{std::string(kOwnerGoneText), 0, Fault::Refused}; }

Error nullScanError(int index, std::string_view columnName, std::string_view kind) {
    return Error{fmt::format("sql: Scan error on column index {}, name {}: converting NULL to {} "
                             "is unsupported",
                             index, quoted(columnName), kind),
                 0};
}

}  // namespace crm::db
