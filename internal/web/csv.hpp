#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace crm::web {

// How a spreadsheet expects its CSV: the comma and decimal point of RFC 4180
// as most programs read it, or the semicolon and decimal comma of programs set
// up for Portuguese.
struct CsvDialect {
    char separator = ',';
    char decimalPoint = '.';
};

// The dialect a `sep` query value asks for: "semicolon" gives ';' and ',';
// anything else the comma and the point.
CsvDialect csvDialect(std::string_view sep);

// The one way CSV is written (RFC 4180): fields joined by the separator,
// records ended by CRLF, a field holding the separator, a quote, CR or LF
// quoted with its quotes doubled. A text that a spreadsheet would run as a
// formula (leading "=", "+", "-", "@", tab or CR) gets a leading apostrophe;
// numbers are written as they are.
class CsvWriter {
public:
    explicit CsvWriter(CsvDialect dialect) : dialect_(dialect) {}

    // The UTF-8 byte-order mark, which spreadsheet programs need to read the
    // file as UTF-8 rather than a legacy code page.
    void byteOrderMark();

    CsvWriter& text(std::string_view value);
    CsvWriter& number(std::int64_t value);
    // A sum of money in whole cents, written with two decimals.
    CsvWriter& cents(std::int64_t value);
    CsvWriter& empty();
    // Ends the record.
    void endRow();

    std::string& bytes() { return out_; }

private:
    void separate();

    CsvDialect dialect_;
    std::string out_;
    bool rowStarted_ = false;
};

}  // namespace crm::web
