#include "internal/web/csv.hpp"

#include <gtest/gtest.h>

#include "internal/web/cents.hpp"

namespace crm::web {
namespace {

TEST(Csv, FieldsAreQuotedGuardedAndSeparatedByDialect) {
    struct Case {
        const char* name;
        std::string_view value;
        std::string comma;
        std::string semicolon;
    };
    const Case cases[] = {
        {"plain", "Ana", "Ana", "Ana"},
        {"accented", "Conceição", "Conceição", "Conceição"},
        {"comma", "a,b", "\"a,b\"", "a,b"},
        {"semicolon", "a;b", "a;b", "\"a;b\""},
        {"quote", "say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"newline", "one\ntwo", "\"one\ntwo\"", "\"one\ntwo\""},
        {"equals", "=SUM(A1)", "'=SUM(A1)", "'=SUM(A1)"},
        {"plus", "+55 11", "'+55 11", "'+55 11"},
        {"minus", "-5", "'-5", "'-5"},
        {"at", "@cmd", "'@cmd", "'@cmd"},
        {"tab", "\tx", "'\tx", "'\tx"},
        {"carriage return", "\rx", "\"'\rx\"", "\"'\rx\""},
        {"formula with comma", "=1,2", "\"'=1,2\"", "'=1,2"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsvWriter comma(csvDialect(""));
        comma.text(c.value);
        EXPECT_EQ(comma.bytes(), c.comma);
        CsvWriter semicolon(csvDialect("semicolon"));
        semicolon.text(c.value);
        EXPECT_EQ(semicolon.bytes(), c.semicolon);
    }
}

TEST(Csv, NumbersAreNeverGuardedAndRecordsEndInCrLf) {
    CsvWriter comma(csvDialect("comma"));
    comma.byteOrderMark();
    comma.number(-5).cents(-50).cents(1234).text("x");
    comma.endRow();
    comma.empty().number(7);
    comma.endRow();
    EXPECT_EQ(comma.bytes(), "\xEF\xBB\xBF-5,-0.50,12.34,x\r\n,7\r\n");

    CsvWriter semicolon(csvDialect("semicolon"));
    semicolon.cents(10000).cents(-1);
    semicolon.endRow();
    EXPECT_EQ(semicolon.bytes(), "100,00;-0,01\r\n");
}

TEST(Cents, FormatsEveryMagnitude) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.00"},
        {1, "0.01"},
        {10, "0.10"},
        {-1, "-0.01"},
        {10000, "100.00"},
        {123456, "1234.56"},
        {INT64_MIN, "-92233720368547758.08"},
    };
    for (const auto& [cents, want] : cases) {
        SCOPED_TRACE(want);
        EXPECT_EQ(formatCents(cents), want);
    }
    EXPECT_EQ(formatCents(-250, ','), "-2,50");
}

}  // namespace
}  // namespace crm::web
