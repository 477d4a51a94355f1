#include "internal/db/postgres/agenda.hpp"

#include <string>
#include <utility>

namespace crm::db::postgres {
namespace {

// The columns of an appointment row. The customer and the service are
// joined only when they lie in the account, so a row that names another
// account's record shows nothing of it. $1 is the account.
constexpr std::string_view kAppointmentColumns =
    "SELECT s.schedule_id, s.client_id, cl.name, s.customer_id, COALESCE(cu.name, ''), "
    "COALESCE(cu.phone, ''), COALESCE(sv.name, ''), COALESCE(sv.duration, ''), "
    "COALESCE(sv.price, 0), COALESCE(s.plan_date, ''), COALESCE(s.time, ''), "
    "COALESCE(s.status, ''), "
    "COALESCE((SELECT max(CASE WHEN p.has_paid <> 0 THEN 1 ELSE 0 END) FROM payments p "
    "WHERE p.schedule_id = s.schedule_id "
    "AND p.client_id IN (SELECT client_id FROM clients WHERE account_id = $1::bigint)), -1), "
    "COALESCE((SELECT max(r.sent_at) FROM reminders r WHERE r.schedule_id = s.schedule_id), 0) "
    "FROM clients cl JOIN scheduling s ON s.client_id = cl.client_id "
    "LEFT JOIN customers cu ON cu.customer_id = s.customer_id "
    "AND cu.client_id IN (SELECT client_id FROM clients WHERE account_id = $1::bigint) "
    "LEFT JOIN services sv ON sv.service_id = s.service_id "
    "AND sv.client_id IN (SELECT client_id FROM clients WHERE account_id = $1::bigint) ";

// True when `column` holds a real date written YYYY-MM-DD (years 0000 to
// 9999, leap years as the Gregorian calendar counts them back to year 0),
// false otherwise and for NULL: the dates the SQLite file takes for dates.
// The CASE keeps the casts away from texts of another shape.
std::string validDate(std::string_view column) {
    const std::string c(column);
    const std::string year = "substr(" + c + ", 1, 4)::int";
    return "COALESCE(CASE WHEN " + c +
           " ~ '^[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])$' THEN substr(" + c +
           ", 9, 2)::int <= CASE substr(" + c + ", 6, 2) WHEN '02' THEN CASE WHEN (" + year +
           " % 4 = 0 AND " + year + " % 100 <> 0) OR " + year +
           " % 400 = 0 THEN 29 ELSE 28 END WHEN '04' THEN 30 WHEN '06' THEN 30 WHEN '09' THEN 30 "
           "WHEN '11' THEN 30 ELSE 31 END ELSE false END, false)";
}

Err readAppointment(Rows& rows, Appointment& a) {
    std::int64_t paid = -1;
    Err err = rows.scan(a.scheduleID, a.clientID, a.clientName, a.customerID, a.customerName,
                        a.customerPhone, a.serviceName, a.duration, a.price, a.planDate, a.time,
                        a.status, paid, a.remindedAt);
    a.payment = paid < 0   ? PaymentState::None
                : paid > 0 ? PaymentState::Paid
                           : PaymentState::Unpaid;
    return err;
}

Err noneChanged(const Result<Rows>& written) {
    if (!written) return written.error();
    if (written->affected() == 0) return noRowsError();
    return std::nullopt;
}

}  // namespace

Result<std::vector<Appointment>> Agenda::appointments(std::int64_t accountID, std::int64_t clientID,
                                                      std::string_view first, std::string_view last,
                                                      std::int64_t limit) {
    // Texts compare byte by byte whatever the database's collation, as the
    // file's do.
    static const std::string sql =
        std::string(kAppointmentColumns) +
        "WHERE cl.account_id = $1::bigint AND ($2::bigint <= 0 OR cl.client_id = $2::bigint) "
        "AND s.plan_date COLLATE \"C\" BETWEEN $3::text AND $4::text AND " +
        validDate("s.plan_date") +
        " ORDER BY s.plan_date COLLATE \"C\", COALESCE(s.time, '') <> '', "
        "s.time COLLATE \"C\" NULLS FIRST, s.schedule_id LIMIT $5::bigint";
    auto rows = db_.query(sql, accountID, clientID, first, last, limit);
    if (!rows) return std::move(rows).error();
    std::vector<Appointment> out;
    while (rows->next()) {
        Appointment a;
        if (Err err = readAppointment(*rows, a)) return std::move(*err);
        out.push_back(std::move(a));
    }
    return out;
}

Result<std::int64_t> Agenda::undatedCount(std::int64_t accountID, std::int64_t clientID) {
    static const std::string sql =
        "SELECT count(*) FROM clients cl JOIN scheduling s ON s.client_id = cl.client_id "
        "WHERE cl.account_id = $1::bigint AND ($2::bigint <= 0 OR cl.client_id = $2::bigint) "
        "AND NOT " +
        validDate("s.plan_date");
    auto row = db_.queryRow<std::int64_t>(sql, accountID, clientID);
    if (!row) return std::move(row).error();
    return std::get<0>(*row);
}

Result<Appointment> Agenda::appointment(std::int64_t accountID, std::int64_t scheduleID) {
    static const std::string sql =
        std::string(kAppointmentColumns) +
        "WHERE cl.account_id = $1::bigint AND s.schedule_id = $2::bigint";
    auto rows = db_.query(sql, accountID, scheduleID);
    if (!rows) return std::move(rows).error();
    if (!rows->next()) return noRowsError();
    Appointment a;
    if (Err err = readAppointment(*rows, a)) return std::move(*err);
    return a;
}

Err Agenda::setStatus(std::int64_t accountID, std::int64_t scheduleID, std::string_view status) {
    return noneChanged(
        db_.query("UPDATE scheduling SET status = ? WHERE schedule_id = ? "
                  "AND client_id IN (SELECT client_id FROM clients WHERE account_id = ?)",
                  status, scheduleID, accountID));
}

Err Agenda::recordReminder(std::int64_t accountID, std::int64_t scheduleID, std::int64_t now) {
    return noneChanged(
        db_.query("INSERT INTO reminders (schedule_id, sent_at) SELECT s.schedule_id, ?::bigint "
                  "FROM scheduling s JOIN clients cl ON cl.client_id = s.client_id "
                  "WHERE s.schedule_id = ? AND cl.account_id = ?",
                  now, scheduleID, accountID));
}

Result<std::vector<BirthdayCustomer>> Agenda::birthdays(std::int64_t accountID,
                                                        std::int64_t clientID,
                                                        const std::vector<MonthDayRange>& ranges,
                                                        std::int64_t limit) {
    // An empty range matches no valid date's "MM-DD".
    const MonthDayRange none{"", ""};
    const MonthDayRange& a = ranges.empty() ? none : ranges[0];
    const MonthDayRange& b = ranges.size() < 2 ? none : ranges[1];
    static const std::string sql =
        "SELECT cu.customer_id, cu.name, COALESCE(cu.phone, ''), cu.birth_date, cl.name "
        "FROM clients cl JOIN customers cu ON cu.client_id = cl.client_id "
        "WHERE cl.account_id = $1::bigint AND ($2::bigint <= 0 OR cl.client_id = $2::bigint) "
        "AND " +
        validDate("cu.birth_date") +
        " AND (substr(cu.birth_date, 6) COLLATE \"C\" BETWEEN $3::text AND $4::text "
        "OR substr(cu.birth_date, 6) COLLATE \"C\" BETWEEN $5::text AND $6::text) "
        "ORDER BY cu.name COLLATE \"C\", cu.customer_id LIMIT $7::bigint";
    auto rows = db_.query(sql, accountID, clientID, a.first, a.last, b.first, b.last, limit);
    if (!rows) return std::move(rows).error();
    std::vector<BirthdayCustomer> out;
    while (rows->next()) {
        BirthdayCustomer c;
        if (Err err = rows->scan(c.customerID, c.name, c.phone, c.birthDate, c.clientName)) {
            return std::move(*err);
        }
        out.push_back(std::move(c));
    }
    return out;
}

Result<std::vector<ClientChoice>> Agenda::clients(std::int64_t accountID, std::int64_t limit) {
    auto rows = db_.query(
        "SELECT client_id, name FROM clients WHERE account_id = ? "
        "ORDER BY name COLLATE \"C\", client_id LIMIT ?",
        accountID, limit);
    if (!rows) return std::move(rows).error();
    std::vector<ClientChoice> out;
    while (rows->next()) {
        ClientChoice c;
        if (Err err = rows->scan(c.clientID, c.name)) return std::move(*err);
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace crm::db::postgres
