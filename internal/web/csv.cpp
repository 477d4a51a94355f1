#include "internal/web/csv.hpp"

#include "internal/web/cents.hpp"

namespace crm::web {

CsvDialect csvDialect(std::string_view sep) {
    if (sep == "semicolon") return CsvDialect{';', ','};
    return CsvDialect{};
}

void CsvWriter::byteOrderMark() { out_.append("\xEF\xBB\xBF"); }

void CsvWriter::separate() {
    if (rowStarted_) out_ += dialect_.separator;
    rowStarted_ = true;
}

CsvWriter& CsvWriter::text(std::string_view value) {
    separate();
    // A spreadsheet runs a cell that starts like a formula; the apostrophe
    // makes it plain text and shows nothing of itself.
    const bool formula =
        !value.empty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' ||
                           value[0] == '@' || value[0] == '\t' || value[0] == '\r');
    const bool quoted = value.find_first_of(std::string{dialect_.separator, '"', '\r', '\n'}) !=
                        std::string_view::npos;
    if (quoted) out_ += '"';
    if (formula) out_ += '\'';
    for (const char c : value) {
        if (c == '"') out_ += '"';
        out_ += c;
    }
    if (quoted) out_ += '"';
    return *this;
}

CsvWriter& CsvWriter::number(std::int64_t value) {
    separate();
    out_.append(std::to_string(value));
    return *this;
}

CsvWriter& CsvWriter::cents(std::int64_t value) {
    separate();
    out_.append(formatCents(value, dialect_.decimalPoint));
    return *this;
}

CsvWriter& CsvWriter::empty() {
    separate();
    return *this;
}

void CsvWriter::endRow() {
    out_.append("\r\n");
    rowStarted_ = false;
}

}  // namespace crm::web
