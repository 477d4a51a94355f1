#include <string>

#include "internal/db/sqlite/sql_database.hpp"

namespace crm::db::sqlite {
namespace {

// SQLite infers every parameter's type from its value, sorts NULL as the
// smallest value, compares texts byte by byte, and lets one writer at a time
// through the write gate, so nothing needs a lock of its own.
class SqliteDialect final : public sql::Dialect {
public:
    // Appended to, not "?" + to_string: GCC 12 at -O2 warns of an overlap
    // in that sum that cannot happen (-Wrestrict).
    std::string arg(int n) const override {
        std::string text(1, '?');
        text += std::to_string(n);
        return text;
    }
    std::string intArg(int n) const override { return arg(n); }
    std::string textArg(int n) const override { return arg(n); }
    std::string int32Arg(int n) const override { return arg(n); }
    std::string_view intParam() const override { return "?"; }
    std::string bytes(std::string_view expr) const override { return std::string(expr); }
    std::string_view nullsFirst() const override { return ""; }
    std::string_view descNullsLast() const override { return " DESC"; }
    std::string flag(std::string_view condition) const override { return std::string(condition); }

    // Through its day number "2026-02-30" moves on to March, so it differs
    // from itself.
    std::string isDate(std::string_view column) const override {
        const std::string c(column);
        return "date(julianday(" + c + ")) = " + c;
    }
    std::string isDateOrFalse(std::string_view column) const override {
        return "COALESCE(" + isDate(column) + ", 0)";
    }
    std::string paymentDay(std::string_view prefix) const override {
        const std::string p(prefix);
        return "CASE WHEN " + looseDate(p + "payment_date") + " THEN " + p +
               "payment_date ELSE COALESCE(" + utcDay(p + "created_at") + ", '') END";
    }
    std::string cents(std::string_view amount) const override {
        return "COALESCE(CAST(round(" + std::string(amount) + " * 100) AS INTEGER), 0)";
    }

    std::string isoTime(std::string_view seconds) const override {
        return "COALESCE(strftime('%Y-%m-%dT%H:%M:%SZ', " + std::string(seconds) +
               ", 'unixepoch'), '')";
    }
    std::string utcDay(std::string_view seconds) const override {
        return "date(" + std::string(seconds) + ", 'unixepoch')";
    }

    std::string looseDate(std::string_view column) const override {
        const std::string c(column);
        return "date(" + c + ") = " + c;
    }
    // In parentheses, as the index payments_client_day spells it.
    std::string reportDay(std::string_view prefix) const override {
        const std::string p(prefix);
        return "(CASE WHEN " + looseDate(p + "payment_date") + " THEN " + p + "payment_date ELSE " +
               utcDay(p + "created_at") + " END)";
    }
    std::string integerSum(std::string_view expr) const override {
        return "sum(" + std::string(expr) + ")";
    }
    std::string_view distinctFrom() const override { return "IS NOT"; }
    // Along scheduling_customer_day.
    bool walksAppointmentsPerCustomer() const override { return true; }

    // The engine has RETURNING, but the statements predate it and are kept
    // as measured.
    bool returning() const override { return false; }
    std::string lockRows(std::string_view) const override { return ""; }
    std::string keepRows(std::string_view) const override { return ""; }
    bool namesEveryBoundParameter() const override { return false; }
    // Along payments_client_export.
    bool walksPaymentsPerClient() const override { return true; }
    // The triggers of owner_schema.cpp keep the owner column.
    bool keepsOwners() const override { return true; }
    bool narrowsClientOfAccount() const override { return true; }
    // The list indexes end in the rowid, so a page read backwards along one
    // already has the newest id first among equal values.
    bool breaksTiesByKey() const override { return false; }
    // A page without a limit binds -1, which the engine reads as none.
    void page(const Page& page, std::string& sql, std::vector<Value>& values) const override {
        sql += " LIMIT ? OFFSET ?";
        values.emplace_back(page.limit.value_or(-1));
        values.emplace_back(page.offset);
    }
    // rowid breaks ties in the order of insertion.
    std::string_view sessionAge() const override { return "rowid"; }
    std::string_view sessionKey() const override { return "rowid"; }
    std::string countDeleted(std::string_view deletion) const override {
        return std::string(deletion);
    }
};

}  // namespace

const sql::Dialect& dialect() {
    static const SqliteDialect instance;
    return instance;
}

}  // namespace crm::db::sqlite
