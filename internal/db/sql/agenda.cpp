#include "internal/db/sql/agenda.hpp"

#include <string>
#include <utility>

namespace crm::db::sql {
namespace {

// The columns of an appointment row. The customer and the service are
// joined only when they lie in the account, so a row that names another
// account's record shows nothing of it. Parameter 1 is the account.
std::string appointmentColumns(const Dialect& d) {
    const std::string ofAccount =
        "(SELECT client_id FROM clients WHERE account_id = " + d.intArg(1) + ")";
    return "SELECT s.schedule_id, s.client_id, cl.name, s.customer_id, COALESCE(cu.name, ''), "
           "COALESCE(cu.phone, ''), COALESCE(sv.name, ''), COALESCE(sv.duration, ''), "
           "COALESCE(sv.price, 0), COALESCE(s.plan_date, ''), COALESCE(s.time, ''), "
           "COALESCE(s.status, ''), "
           "COALESCE((SELECT max(" +
           d.flag("p.has_paid <> 0") +
           ") FROM payments p WHERE p.schedule_id = s.schedule_id "
           "AND p.client_id IN " +
           ofAccount +
           "), -1), "
           "COALESCE((SELECT max(r.sent_at) FROM reminders r WHERE r.schedule_id = s.schedule_id), "
           "0), COALESCE(lp.payment_id, 0), COALESCE(lp.amount, 0), "
           "COALESCE(lp.payment_method, ''), COALESCE(lp.created_at, 0), "
           "COALESCE(lp.has_paid, 0), "
           "(SELECT count(*) FROM online_bookings ob WHERE ob.schedule_id = s.schedule_id) "
           "FROM clients cl JOIN scheduling s ON s.client_id = cl.client_id "
           "LEFT JOIN customers cu ON cu.customer_id = s.customer_id "
           "AND cu.client_id IN " +
           ofAccount +
           " LEFT JOIN services sv ON sv.service_id = s.service_id "
           "AND sv.client_id IN " +
           ofAccount +
           " LEFT JOIN payments lp ON lp.payment_id = (SELECT max(p.payment_id) FROM payments p "
           "WHERE p.schedule_id = s.schedule_id AND p.client_id IN " +
           ofAccount + ") ";
}

// Rows of the account (parameter 1), of one client when parameter 2 is
// above 0.
std::string ofAccountAndClient(const Dialect& d) {
    return "WHERE cl.account_id = " + d.intArg(1) + " AND (" + d.intArg(2) +
           " <= 0 OR cl.client_id = " + d.intArg(2) + ")";
}

Err readAppointment(Rows& rows, Appointment& a) {
    std::int64_t paid = -1;
    std::int64_t lastPaid = 0;
    std::int64_t online = 0;
    Err err = rows.scan(a.scheduleID, a.clientID, a.clientName, a.customerID, a.customerName,
                        a.customerPhone, a.serviceName, a.duration, a.price, a.planDate, a.time,
                        a.status, paid, a.remindedAt, a.lastPaymentID, a.lastPaymentAmount,
                        a.lastPaymentMethod, a.lastPaymentRecordedAt, lastPaid, online);
    a.lastPaymentPaid = lastPaid != 0;
    a.online = online > 0;
    a.payment = paid < 0   ? PaymentState::None
                : paid > 0 ? PaymentState::Paid
                           : PaymentState::Unpaid;
    return err;
}

Err noneChanged(const Result<std::int64_t>& changed) {
    if (!changed) return changed.error();
    if (*changed == 0) return noRowsError();
    return std::nullopt;
}

// A customer's birthday as "MM-DD" when the birth date is a date.
std::string monthDayOf(const Dialect& d, std::string_view column) {
    return d.bytes("substr(" + std::string(column) + ", 6)");
}

}  // namespace

std::vector<std::string> agendaIndexes(const Dialect& d) {
    return {
        "CREATE INDEX IF NOT EXISTS scheduling_client_undated ON scheduling (client_id, "
        "plan_date) WHERE NOT " +
            d.isDateOrFalse("plan_date"),
        "CREATE INDEX IF NOT EXISTS customers_client_birthday ON customers (client_id, (" +
            monthDayOf(d, "birth_date") + "))",
    };
}

// A plan date the agenda shows is a real date written as YYYY-MM-DD; texts
// compare byte by byte whatever the engine's collation.
Agenda::Agenda(Database& db) : db_(db) {
    const Dialect& d = db.dialect();
    const std::string columns = appointmentColumns(d);
    appointments_ = columns + ofAccountAndClient(d) + " AND " + d.bytes("s.plan_date") +
                    " BETWEEN " + d.textArg(3) + " AND " + d.textArg(4) + " AND " +
                    d.isDateOrFalse("s.plan_date") + " ORDER BY " + d.bytes("s.plan_date") +
                    ", COALESCE(s.time, '') <> '', " + d.bytes("s.time") +
                    std::string(d.nullsFirst()) + ", s.schedule_id LIMIT " + d.intArg(5);
    undated_ = "SELECT count(*) FROM clients cl JOIN scheduling s ON s.client_id = cl.client_id " +
               ofAccountAndClient(d) + " AND NOT " + d.isDateOrFalse("s.plan_date");
    appointment_ =
        columns + "WHERE cl.account_id = " + d.intArg(1) + " AND s.schedule_id = " + d.intArg(2);
    // Stored only while the account is there, as a record's insert is.
    reminder_ = "INSERT INTO reminders (schedule_id, sent_at) SELECT s.schedule_id, " +
                std::string(d.intParam()) +
                " FROM scheduling s JOIN clients cl ON cl.client_id = s.client_id "
                "JOIN accounts a ON a.account_id = cl.account_id "
                "WHERE s.schedule_id = ? AND cl.account_id = ?" +
                d.keepRows("a");
    // One select per range, each a range of customers_client_birthday for
    // every business (an OR of the two ranges is read customer by customer).
    const auto inRange = [&](int first) {
        return "SELECT cu.customer_id, cu.name, COALESCE(cu.phone, '') AS phone, cu.birth_date, "
               "cl.name AS client_name "
               "FROM clients cl JOIN customers cu ON cu.client_id = cl.client_id " +
               ofAccountAndClient(d) + " AND " + monthDayOf(d, "cu.birth_date") + " BETWEEN " +
               d.textArg(first) + " AND " + d.textArg(first + 1) + " AND " +
               d.isDate("cu.birth_date");
    };
    birthdays_ = "SELECT customer_id, name, phone, birth_date, client_name FROM (" + inRange(3) +
                 " UNION ALL " + inRange(5) + ") b ORDER BY " + d.bytes("b.name") +
                 ", b.customer_id LIMIT " + d.intArg(7);
    clients_ = "SELECT client_id, name FROM clients WHERE account_id = ? ORDER BY " +
               d.bytes("name") + ", client_id LIMIT ?";
}

Result<std::vector<Appointment>> Agenda::appointments(std::int64_t accountID, std::int64_t clientID,
                                                      std::string_view first, std::string_view last,
                                                      std::int64_t limit) {
    Rows rows = db_.query(appointments_, accountID, clientID, first, last, limit);
    std::vector<Appointment> out;
    while (rows.next()) {
        Appointment a;
        if (Err err = readAppointment(rows, a)) return std::move(*err);
        out.push_back(std::move(a));
    }
    if (Err err = rows.err()) return std::move(*err);
    return out;
}

Result<std::int64_t> Agenda::undatedCount(std::int64_t accountID, std::int64_t clientID) {
    auto row = db_.queryRow<std::int64_t>(undated_, accountID, clientID);
    if (!row) return std::move(row).error();
    return std::get<0>(*row);
}

Result<Appointment> Agenda::appointment(std::int64_t accountID, std::int64_t scheduleID) {
    Rows rows = db_.query(appointment_, accountID, scheduleID);
    if (!rows.next()) {
        if (Err err = rows.err()) return std::move(*err);
        return noRowsError();
    }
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
    return noneChanged(db_.exec(reminder_, now, scheduleID, accountID));
}

Result<std::vector<BirthdayCustomer>> Agenda::birthdays(std::int64_t accountID,
                                                        std::int64_t clientID,
                                                        const std::vector<MonthDayRange>& ranges,
                                                        std::int64_t limit) {
    // An empty range matches no valid date's "MM-DD".
    const MonthDayRange none{"", ""};
    const MonthDayRange& a = ranges.empty() ? none : ranges[0];
    const MonthDayRange& b = ranges.size() < 2 ? none : ranges[1];
    Rows rows = db_.query(birthdays_, accountID, clientID, a.first, a.last, b.first, b.last, limit);
    std::vector<BirthdayCustomer> out;
    while (rows.next()) {
        BirthdayCustomer c;
        if (Err err = rows.scan(c.customerID, c.name, c.phone, c.birthDate, c.clientName)) {
            return std::move(*err);
        }
        out.push_back(std::move(c));
    }
    if (Err err = rows.err()) return std::move(*err);
    return out;
}

Result<std::vector<ClientChoice>> Agenda::clients(std::int64_t accountID, std::int64_t limit) {
    Rows rows = db_.query(clients_, accountID, limit);
    std::vector<ClientChoice> out;
    while (rows.next()) {
        ClientChoice c;
        if (Err err = rows.scan(c.clientID, c.name)) return std::move(*err);
        out.push_back(std::move(c));
    }
    if (Err err = rows.err()) return std::move(*err);
    return out;
}

}  // namespace crm::db::sql
