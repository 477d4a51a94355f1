#include "internal/db/sqlite/agenda.hpp"

#include <array>
#include <string>
#include <utility>

namespace crm::db::sqlite {
namespace {

// The columns of an appointment row. The customer and the service are
// joined only when they lie in the account, so a row that names another
// account's record shows nothing of it. ?1 is the account.
constexpr std::string_view kAppointmentColumns =
    "SELECT s.schedule_id, s.client_id, cl.name, s.customer_id, COALESCE(cu.name, ''), "
    "COALESCE(cu.phone, ''), COALESCE(sv.name, ''), COALESCE(sv.duration, ''), "
    "COALESCE(sv.price, 0), COALESCE(s.plan_date, ''), COALESCE(s.time, ''), "
    "COALESCE(s.status, ''), "
    "COALESCE((SELECT max(p.has_paid <> 0) FROM payments p WHERE p.schedule_id = s.schedule_id "
    "AND p.client_id IN (SELECT client_id FROM clients WHERE account_id = ?1)), -1), "
    "COALESCE((SELECT max(r.sent_at) FROM reminders r WHERE r.schedule_id = s.schedule_id), 0) "
    "FROM clients cl JOIN scheduling s ON s.client_id = cl.client_id "
    "LEFT JOIN customers cu ON cu.customer_id = s.customer_id "
    "AND cu.client_id IN (SELECT client_id FROM clients WHERE account_id = ?1) "
    "LEFT JOIN services sv ON sv.service_id = s.service_id "
    "AND sv.client_id IN (SELECT client_id FROM clients WHERE account_id = ?1) ";

// A plan date the agenda shows: a real date written as YYYY-MM-DD. Through
// its day number "2026-02-30" moves on to March, so it differs from itself.
constexpr std::string_view kDated = "COALESCE(date(julianday(s.plan_date)) = s.plan_date, 0)";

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

Err noneChanged(const Result<Written>& written) {
    if (!written) return written.error();
    if (written->rowsAffected == 0) return noRowsError();
    return std::nullopt;
}

}  // namespace

Result<std::vector<Appointment>> Agenda::appointments(std::int64_t accountID, std::int64_t clientID,
                                                      std::string_view first, std::string_view last,
                                                      std::int64_t limit) {
    static const std::string sql =
        std::string(kAppointmentColumns) +
        "WHERE cl.account_id = ?1 AND (?2 <= 0 OR cl.client_id = ?2) "
        "AND s.plan_date BETWEEN ?3 AND ?4 AND " +
        std::string(kDated) +
        " ORDER BY s.plan_date, COALESCE(s.time, '') <> '', s.time, s.schedule_id LIMIT ?5";
    Rows rows = db_.query(sql, accountID, clientID, first, last, limit);
    std::vector<Appointment> out;
    while (rows.next()) {
        Appointment a;
        if (Err err = readAppointment(rows, a)) return std::move(*err);
        out.push_back(std::move(a));
    }
    if (rows.err()) return *rows.err();
    return out;
}

Result<std::int64_t> Agenda::undatedCount(std::int64_t accountID, std::int64_t clientID) {
    static const std::string sql =
        "SELECT count(*) FROM clients cl JOIN scheduling s ON s.client_id = cl.client_id "
        "WHERE cl.account_id = ?1 AND (?2 <= 0 OR cl.client_id = ?2) AND NOT " +
        std::string(kDated);
    auto row = db_.queryRow<std::int64_t>(sql, std::array<Value, 2>{accountID, clientID});
    if (!row) return std::move(row).error();
    return std::get<0>(*row);
}

Result<Appointment> Agenda::appointment(std::int64_t accountID, std::int64_t scheduleID) {
    static const std::string sql =
        std::string(kAppointmentColumns) + "WHERE cl.account_id = ?1 AND s.schedule_id = ?2";
    Rows rows = db_.query(sql, accountID, scheduleID);
    if (!rows.next()) return rows.err() ? *rows.err() : noRowsError();
    Appointment a;
    if (Err err = readAppointment(rows, a)) return std::move(*err);
    return a;
}

Err Agenda::setStatus(std::int64_t accountID, std::int64_t scheduleID, std::string_view status) {
    return noneChanged(
        db_.exec("UPDATE scheduling SET status = ? WHERE schedule_id = ? "
                 "AND client_id IN (SELECT client_id FROM clients WHERE account_id = ?)",
                 status, scheduleID, accountID));
}

Err Agenda::recordReminder(std::int64_t accountID, std::int64_t scheduleID, std::int64_t now) {
    return noneChanged(
        db_.exec("INSERT INTO reminders (schedule_id, sent_at) SELECT s.schedule_id, ? "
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
    Rows rows = db_.query(
        "SELECT cu.customer_id, cu.name, COALESCE(cu.phone, ''), cu.birth_date, cl.name "
        "FROM clients cl JOIN customers cu ON cu.client_id = cl.client_id "
        "WHERE cl.account_id = ?1 AND (?2 <= 0 OR cl.client_id = ?2) "
        "AND date(julianday(cu.birth_date)) = cu.birth_date "
        "AND (substr(cu.birth_date, 6) BETWEEN ?3 AND ?4 "
        "OR substr(cu.birth_date, 6) BETWEEN ?5 AND ?6) "
        "ORDER BY cu.name, cu.customer_id LIMIT ?7",
        accountID, clientID, a.first, a.last, b.first, b.last, limit);
    std::vector<BirthdayCustomer> out;
    while (rows.next()) {
        BirthdayCustomer c;
        if (Err err = rows.scan(c.customerID, c.name, c.phone, c.birthDate, c.clientName)) {
            return std::move(*err);
        }
        out.push_back(std::move(c));
    }
    if (rows.err()) return *rows.err();
    return out;
}

Result<std::vector<ClientChoice>> Agenda::clients(std::int64_t accountID, std::int64_t limit) {
    Rows rows = db_.query(
        "SELECT client_id, name FROM clients WHERE account_id = ? ORDER BY name, client_id "
        "LIMIT ?",
        accountID, limit);
    std::vector<ClientChoice> out;
    while (rows.next()) {
        ClientChoice c;
        if (Err err = rows.scan(c.clientID, c.name)) return std::move(*err);
        out.push_back(std::move(c));
    }
    if (rows.err()) return *rows.err();
    return out;
}

}  // namespace crm::db::sqlite
