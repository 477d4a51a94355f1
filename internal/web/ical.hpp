#pragma once

#include <string>
#include <string_view>

// iCalendar (RFC 5545) content lines: text values escaped, lines folded.
namespace crm::web {

// Appends `text` as an iCalendar TEXT value: '\', ';' and ',' escaped with a
// backslash, a line break (CRLF, LF or CR) written "\n", other control
// characters dropped, and bytes that are not UTF-8 replaced by U+FFFD, so
// that no value can end its line or add a property.
void icalTextInto(std::string& out, std::string_view text);
std::string icalText(std::string_view text);

// Writes a calendar object line by line: each content line ends in CRLF and
// is folded (CRLF and one space) before it passes 75 octets, never inside a
// UTF-8 character.
class IcalWriter {
public:
    // A property whose value is already in its iCalendar form (a date, a
    // time, a status keyword): "NAME:value".
    void line(std::string_view name, std::string_view value);
    // A property of TEXT value, escaped by icalTextInto.
    void text(std::string_view name, std::string_view value);

    const std::string& str() const { return out_; }
    std::string take() { return std::move(out_); }
    void clear() { out_.clear(); }

private:
    void fold(std::string_view contentLine);

    std::string out_;
    std::string scratch_;
};

}  // namespace crm::web
