#include <string>

#include "internal/db/postgres/sql_database.hpp"

namespace crm::db::postgres {
namespace {

// PostgreSQL gives the statements what a SQLite file does by itself: types
// for parameters it cannot infer, byte order for texts whatever the
// database's locale, NULL as the smallest value in an order, the file's
// dates and rounding (through the functions the schema creates), and row
// locks where units of writes run side by side.
class PostgresDialect final : public sql::Dialect {
public:
    // Appended to, not "$" + to_string: GCC 12 at -O2 warns of an overlap
    // in that sum that cannot happen (-Wrestrict).
    std::string arg(int n) const override {
        std::string text(1, '$');
        text += std::to_string(n);
        return text;
    }
    std::string intArg(int n) const override { return arg(n) + "::bigint"; }
    std::string textArg(int n) const override { return arg(n) + "::text"; }
    std::string int32Arg(int n) const override { return arg(n) + "::int"; }
    std::string_view intParam() const override { return "?::bigint"; }
    std::string bytes(std::string_view expr) const override {
        return std::string(expr) + " COLLATE \"C\"";
    }
    std::string_view nullsFirst() const override { return " NULLS FIRST"; }
    std::string_view descNullsLast() const override { return " DESC NULLS LAST"; }
    std::string flag(std::string_view condition) const override {
        return "CASE WHEN " + std::string(condition) + " THEN 1 ELSE 0 END";
    }

    // Years 0000 to 9999, leap years as the Gregorian calendar counts them
    // back to year 0, false for NULL: the dates the SQLite file takes for
    // dates. The CASE keeps the casts away from texts of another shape.
    std::string isDate(std::string_view column) const override {
        const std::string c(column);
        const std::string year = "substr(" + c + ", 1, 4)::int";
        return "COALESCE(CASE WHEN " + c +
               " ~ '^[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])$' THEN substr(" + c +
               ", 9, 2)::int <= CASE substr(" + c + ", 6, 2) WHEN '02' THEN CASE WHEN (" + year +
               " % 4 = 0 AND " + year + " % 100 <> 0) OR " + year +
               " % 400 = 0 THEN 29 ELSE 28 END WHEN '04' THEN 30 WHEN '06' THEN 30 WHEN '09' "
               "THEN 30 WHEN '11' THEN 30 ELSE 31 END ELSE false END, false)";
    }
    std::string isDateOrFalse(std::string_view column) const override { return isDate(column); }
    std::string paymentDay(std::string_view prefix) const override {
        const std::string p(prefix);
        return "COALESCE(crm_payment_day(" + p + "payment_date, " + p +
               "created_at), '') COLLATE \"C\"";
    }
    std::string cents(std::string_view amount) const override {
        return "crm_cents(" + std::string(amount) + ")";
    }

    std::string isoTime(std::string_view seconds) const override {
        return "COALESCE(crm_utc_time(" + std::string(seconds) + "), '')";
    }
    std::string utcDay(std::string_view seconds) const override {
        return "crm_utc_day(" + std::string(seconds) + ")";
    }

    std::string looseDate(std::string_view column) const override {
        return "crm_is_date(" + std::string(column) + ")";
    }
    // As the index payments_client_day spells it.
    std::string reportDay(std::string_view prefix) const override {
        const std::string p(prefix);
        return "crm_payment_day(" + p + "payment_date, " + p + "created_at) COLLATE \"C\"";
    }
    // A sum of bigints is a numeric.
    std::string integerSum(std::string_view expr) const override {
        return "CAST(sum(" + std::string(expr) + ") AS bigint)";
    }
    std::string_view distinctFrom() const override { return "IS DISTINCT FROM"; }
    bool walksAppointmentsPerCustomer() const override { return false; }

    bool returning() const override { return true; }
    std::string lockRows(std::string_view table) const override {
        return table.empty() ? " FOR UPDATE" : " FOR UPDATE OF " + std::string(table);
    }
    std::string keepRows(std::string_view table) const override {
        return table.empty() ? " FOR KEY SHARE" : " FOR KEY SHARE OF " + std::string(table);
    }
    bool namesEveryBoundParameter() const override { return true; }
    bool walksPaymentsPerClient() const override { return false; }
    // The owner columns and their list indexes (owner_schema.cpp) hold an
    // account's page in order, as in a SQLite file.
    bool keepsOwners() const override { return true; }
    bool narrowsClientOfAccount() const override { return false; }
    bool breaksTiesByKey() const override { return true; }
    // No LIMIT when the page has none; a limit below 0 reads nothing.
    void page(const Page& page, std::string& sql, std::vector<db::Value>& values) const override {
        if (page.limit) {
            sql += " LIMIT ?";
            values.emplace_back(*page.limit < 0 ? 0 : *page.limit);
        }
        if (page.offset > 0) {
            sql += " OFFSET ?";
            values.emplace_back(page.offset);
        }
    }
    // Within one second, the order they were made in.
    std::string_view sessionAge() const override { return "made"; }
    std::string_view sessionKey() const override { return "session_id"; }
    std::string countDeleted(std::string_view deletion) const override {
        return "WITH gone AS (" + std::string(deletion) + " RETURNING 1) SELECT count(*) FROM gone";
    }
};

}  // namespace

const sql::Dialect& dialect() {
    static const PostgresDialect instance;
    return instance;
}

}  // namespace crm::db::postgres
