#include "internal/db/sql/online_bookings.hpp"

#include <string>
#include <utility>

#include "internal/db/sql/inserted_id.hpp"

namespace crm::db::sql {
namespace {

// A phone's digits, its usual separators taken out, as the customer's
// phone typed on the booking form is compared.
std::string phoneDigits(std::string_view column) {
    std::string expr = "COALESCE(" + std::string(column) + ", '')";
    for (const char* separator : {" ", "-", "(", ")", "+", ".", "/"}) {
        expr = "replace(" + expr + ", '" + separator + "', '')";
    }
    return expr;
}

// An online booking with what its private link shows; the service and the
// customer only when they are the client's.
std::string bookingColumns() {
    return "SELECT ob.schedule_id, ob.client_id, cl.account_id, COALESCE(bs.slug, ''), "
           "COALESCE(bs.language, ''), COALESCE(bs.cancel_hours, 0), cl.name, "
           "COALESCE(cl.phone, ''), COALESCE(sv.name, ''), COALESCE(sv.duration, ''), "
           "COALESCE(sb.minutes, 0), COALESCE(s.plan_date, ''), COALESCE(s.time, ''), "
           "COALESCE(s.status, ''), COALESCE(cu.name, ''), COALESCE(ob.cancelled_at, 0) "
           "FROM online_bookings ob JOIN scheduling s ON s.schedule_id = ob.schedule_id "
           "JOIN clients cl ON cl.client_id = ob.client_id "
           "JOIN accounts a ON a.account_id = cl.account_id "
           "LEFT JOIN booking_settings bs ON bs.client_id = ob.client_id "
           "LEFT JOIN services sv ON sv.service_id = s.service_id AND sv.client_id = s.client_id "
           "LEFT JOIN service_booking sb ON sb.service_id = s.service_id "
           "AND sb.client_id = s.client_id "
           "LEFT JOIN customers cu ON cu.customer_id = s.customer_id "
           "AND cu.client_id = s.client_id WHERE ob.token = ?";
}

Result<OnlineBooking> oneBooking(Rows rows) {
    if (!rows.next()) {
        if (Err err = rows.err()) return std::move(*err);
        return noRowsError();
    }
    OnlineBooking b;
    if (Err err =
            rows.scan(b.scheduleID, b.clientID, b.accountID, b.slug, b.language, b.cancelHours,
                      b.businessName, b.businessPhone, b.serviceName, b.duration, b.minutes,
                      b.planDate, b.time, b.status, b.customerName, b.cancelledAt)) {
        return std::move(*err);
    }
    return b;
}

Result<std::vector<BusyTime>> dayOf(Session& s, const std::string& sql, std::int64_t clientID,
                                    std::string_view day, std::int64_t limit) {
    Rows rows = s.query(sql, clientID, day, limit);
    std::vector<BusyTime> out;
    while (rows.next()) {
        BusyTime a;
        if (Err err = rows.scan(a.time, a.duration, a.minutes)) return std::move(*err);
        out.push_back(std::move(a));
    }
    if (Err err = rows.err()) return std::move(*err);
    return out;
}

}  // namespace

void OnlineBookings::addBookingStatements(const Dialect& d, Statements& s) {
    // The day's appointments of the client, along its index by day.
    s.day =
        "SELECT COALESCE(s.time, ''), COALESCE(sv.duration, ''), COALESCE(sb.minutes, 0) "
        "FROM scheduling s LEFT JOIN services sv ON sv.service_id = s.service_id "
        "AND sv.client_id = s.client_id "
        "LEFT JOIN service_booking sb ON sb.service_id = s.service_id "
        "AND sb.client_id = s.client_id WHERE s.client_id = ? AND " +
        d.bytes("s.plan_date") + " = ?" + " AND COALESCE(s.status, '') <> 'cancelled' LIMIT ?";
    // The client's row, which the owner's new appointments and a page's save
    // lock too: every write to the business's day takes its turn.
    s.lockPage =
        "SELECT bs.enabled FROM clients cl JOIN booking_settings bs ON bs.client_id = cl.client_id "
        "WHERE cl.client_id = ?" +
        d.lockRows("cl");
    s.pending =
        "SELECT count(*) FROM (SELECT 1 FROM online_bookings ob "
        "JOIN scheduling s ON s.schedule_id = ob.schedule_id WHERE ob.client_id = ? "
        "AND s.status = 'pending' AND " +
        d.bytes("s.plan_date") + " >= ? LIMIT ?) AS p";
    s.findCustomer = "SELECT customer_id FROM customers WHERE client_id = ? AND " +
                     phoneDigits("phone") + " IN (?, ?, ?) ORDER BY customer_id LIMIT 1";
    s.insertCustomer =
        "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
        "VALUES (?, ?, ?, '', '', ?)";
    s.insertSchedule =
        "INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, status, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)";
    s.byToken = bookingColumns();
    s.lockToken = bookingColumns() + d.lockRows("ob");
}

Result<std::vector<BusyTime>> OnlineBookings::day(std::int64_t clientID, std::string_view day,
                                                  std::int64_t limit) {
    return dayOf(db_, sql_.day, clientID, day, limit);
}

// The business's row is locked first where units write side by side, so
// that two bookings of one business (or a booking and the owner's new
// appointment) run one after the other and the second reads the first's
// appointment; in a SQLite file the units of writes take turns anyway.
// Nothing is written before the time is known to be free.
Result<BookingResult> OnlineBookings::book(const OnlineBookingRequest& b, std::int64_t dayLimit,
                                           const StillFree& stillFree) {
    BookingResult result;
    const Err err = db_.write([&](Session& tx) -> Err {
        result = {};
        auto page = tx.queryRow<std::int64_t>(sql_.lockPage, b.clientID);
        if (!page) return page.error().text == kNoRowsText ? std::nullopt : page.err();
        if (std::get<0>(*page) != 1) return std::nullopt;

        auto pending = tx.queryRow<std::int64_t>(sql_.pending, b.clientID, b.today, b.pendingBound);
        if (!pending) return pending.err();
        if (std::get<0>(*pending) >= b.pendingBound) {
            result.outcome = BookingOutcome::Full;
            return std::nullopt;
        }
        auto day = dayOf(tx, sql_.day, b.clientID, b.date, dayLimit);
        if (!day) return std::move(day).error();
        if (!stillFree(*day)) {
            result.outcome = BookingOutcome::Taken;
            return std::nullopt;
        }

        std::int64_t customerID = 0;
        auto found = tx.queryRow<std::int64_t>(sql_.findCustomer, b.clientID, b.phoneDigits[0],
                                               b.phoneDigits[1], b.phoneDigits[2]);
        if (found) {
            customerID = std::get<0>(*found);
        } else if (found.error().text != kNoRowsText) {
            return found.err();
        } else {
            auto made = insertedID(tx, sql_.insertCustomer, "customer_id", b.clientID, b.name,
                                   b.phone, b.now);
            if (!made) return std::move(made).error();
            customerID = *made;
        }
        auto schedule = insertedID(tx, sql_.insertSchedule, "schedule_id", b.clientID, customerID,
                                   b.serviceID, b.date, b.time, b.status, b.now);
        if (!schedule) return std::move(schedule).error();
        const auto link = tx.exec(
            "INSERT INTO online_bookings (schedule_id, client_id, token, note, created_at, "
            "cancelled_at) VALUES (?, ?, ?, ?, ?, 0)",
            *schedule, b.clientID, b.token, b.note, b.now);
        if (!link) return link.err();
        result = {BookingOutcome::Booked, *schedule};
        return std::nullopt;
    });
    if (err) return *err;
    return result;
}

Result<OnlineBooking> OnlineBookings::byToken(std::string_view token) {
    return oneBooking(db_.query(sql_.byToken, token));
}

Result<CancelOutcome> OnlineBookings::cancel(std::string_view token, std::int64_t now,
                                             const MayCancel& mayCancel) {
    CancelOutcome outcome = CancelOutcome::TooLate;
    const Err err = db_.write([&](Session& tx) -> Err {
        auto booking = oneBooking(tx.query(sql_.lockToken, token));
        if (!booking) return std::move(booking).error();
        if (booking->status == "cancelled") {
            outcome = CancelOutcome::AlreadyCancelled;
            return std::nullopt;
        }
        if (!mayCancel(*booking)) {
            outcome = CancelOutcome::TooLate;
            return std::nullopt;
        }
        const auto status =
            tx.exec("UPDATE scheduling SET status = 'cancelled' WHERE schedule_id = ?",
                    booking->scheduleID);
        if (!status) return status.err();
        const auto when =
            tx.exec("UPDATE online_bookings SET cancelled_at = ? WHERE schedule_id = ?", now,
                    booking->scheduleID);
        if (!when) return when.err();
        outcome = CancelOutcome::Cancelled;
        return std::nullopt;
    });
    if (err) return *err;
    return outcome;
}

Result<NewBookings> OnlineBookings::unseen(std::int64_t accountID) {
    auto row = db_.queryRow<std::int64_t, std::int64_t>(
        "SELECT count(*), COALESCE(max(ob.schedule_id), 0) FROM clients cl "
        "JOIN online_bookings ob ON ob.client_id = cl.client_id WHERE cl.account_id = ? "
        "AND ob.schedule_id > COALESCE((SELECT schedule_id FROM agenda_seen "
        "WHERE account_id = ?), 0)",
        accountID, accountID);
    if (!row) return std::move(row).error();
    return NewBookings{std::get<0>(*row), std::get<1>(*row)};
}

Err OnlineBookings::markSeen(std::int64_t accountID, std::int64_t upTo) {
    return db_
        .exec(
            "INSERT INTO agenda_seen (account_id, schedule_id) VALUES (?, ?) "
            "ON CONFLICT (account_id) DO UPDATE SET schedule_id = CASE WHEN "
            "excluded.schedule_id > agenda_seen.schedule_id THEN excluded.schedule_id "
            "ELSE agenda_seen.schedule_id END",
            accountID, upTo)
        .err();
}

}  // namespace crm::db::sql
