#include "internal/db/sql/booking.hpp"

#include <utility>

#include "internal/db/sql/inserted_id.hpp"
#include "internal/db/sql/search_index.hpp"

namespace crm::db::sql {

// The business's row is locked for the unit where units write side by
// side, so two bookings of one business check its day one after the other.
Booking::Booking(Database& db)
    : db_(db),
      services_(
          "SELECT sv.service_id, sv.client_id, COALESCE(sv.name, ''), "
          "COALESCE(sv.price, 0), COALESCE(sv.duration, '') FROM services sv "
          "JOIN clients cl ON cl.client_id = sv.client_id WHERE cl.account_id = ? "
          "ORDER BY cl.client_id, " +
          db.dialect().bytes("sv.name") + ", sv.service_id LIMIT ?"),
      // A closed account, whose rows wait for their purge, takes none.
      lockClient_(
          "SELECT cl.client_id FROM clients cl JOIN accounts a ON a.account_id = cl.account_id "
          "WHERE cl.client_id = ? AND cl.account_id = ?" +
          db.dialect().lockRows()),
      day_(
          "SELECT s.schedule_id, COALESCE(s.time, ''), COALESCE(sv.duration, ''), "
          "COALESCE(cu.name, ''), COALESCE(sv.name, '') FROM scheduling s "
          "LEFT JOIN services sv ON sv.service_id = s.service_id AND sv.client_id = s.client_id "
          "LEFT JOIN customers cu ON cu.customer_id = s.customer_id "
          "AND cu.client_id = s.client_id "
          "WHERE s.client_id = ? AND s.plan_date = ? AND COALESCE(s.status, '') <> 'cancelled' "
          "ORDER BY " +
          db.dialect().bytes("COALESCE(s.time, '')") + ", s.schedule_id") {}

Result<std::vector<ServiceChoice>> Booking::services(std::int64_t accountID, std::int64_t limit) {
    std::vector<ServiceChoice> out;
    if (Err err = eachRow<std::int64_t, std::int64_t, std::string, double, std::string>(
            db_.query(services_, accountID, limit),
            [&](std::int64_t id, std::int64_t client, std::string name, double price,
                std::string duration) {
                out.push_back({id, client, std::move(name), price, std::move(duration)});
            })) {
        return std::move(*err);
    }
    return out;
}

Result<Booked> Booking::book(const NewBooking& b, const ClashTest& clashes) {
    Booked booked;
    Err err = db_.write([&](Session& tx) -> Err {
        if (auto client = tx.queryRow<std::int64_t>(lockClient_, b.clientID, b.accountID);
            !client) {
            return client.err();
        }
        if (clashes) {
            std::vector<DayAppointment> day;
            if (Err failed =
                    eachRow<std::int64_t, std::string, std::string, std::string, std::string>(
                        tx.query(day_, b.clientID, b.planDate),
                        [&](std::int64_t id, std::string time, std::string duration,
                            std::string customer, std::string service) {
                            day.push_back({id, std::move(time), std::move(duration),
                                           std::move(customer), std::move(service)});
                        })) {
                return failed;
            }
            booked.clashes = clashes(day);
            if (!booked.clashes.empty()) return std::nullopt;
        }
        booked.customerID = b.customerID;
        if (b.customerID > 0) {
            auto found = tx.queryRow<std::int64_t>(
                "SELECT customer_id FROM customers WHERE customer_id = ? AND client_id = ?",
                b.customerID, b.clientID);
            if (!found) return found.err();
        } else {
            auto made =
                insertedID(tx,
                           "INSERT INTO customers (client_id, name, phone, birth_date, "
                           "instagram, created_at) VALUES (?, ?, ?, '', '', ?)",
                           "customer_id", b.clientID, b.newCustomerName, b.newCustomerPhone, b.now);
            if (!made) return made.err();
            booked.customerID = *made;
            if (Err failed = indexCustomer(tx, booked.customerID)) return failed;
        }
        if (auto service = tx.queryRow<std::int64_t>(
                "SELECT service_id FROM services WHERE service_id = ? AND client_id = ?",
                b.serviceID, b.clientID);
            !service) {
            return service.err();
        }
        auto scheduled = insertedID(tx,
                                    "INSERT INTO scheduling (client_id, customer_id, service_id, "
                                    "plan_date, time, status, created_at) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)",
                                    "schedule_id", b.clientID, booked.customerID, b.serviceID,
                                    b.planDate, b.time, b.status, b.now);
        if (!scheduled) return scheduled.err();
        booked.scheduleID = *scheduled;
        return std::nullopt;
    });
    if (err) return std::move(*err);
    return booked;
}

Result<std::int64_t> Booking::recordPayment(const NewPayment& p) {
    std::int64_t id = 0;
    const double amount = static_cast<double>(p.cents) / 100.0;
    Err err = db_.write([&](Session& tx) -> Err {
        auto made = insertedID(
            tx,
            "INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, "
            "payment_date, payment_method, created_at) "
            "SELECT s.client_id, s.customer_id, s.schedule_id, 1, CAST(? AS DOUBLE PRECISION), "
            "CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS BIGINT) FROM scheduling s "
            "JOIN clients cl ON cl.client_id = s.client_id "
            "WHERE s.schedule_id = ? AND cl.account_id = ?",
            "payment_id", amount, p.day, p.method, p.now, p.scheduleID, p.accountID);
        if (!made) return made.err();
        id = *made;
        return std::nullopt;
    });
    if (err) return std::move(*err);
    return id;
}

Err Booking::undoPayment(std::int64_t accountID, std::int64_t scheduleID, std::int64_t since) {
    const auto removed = db_.exec(
        "DELETE FROM payments WHERE payment_id = (SELECT max(p.payment_id) FROM payments p "
        "WHERE p.schedule_id = ? AND p.created_at >= ? AND p.client_id IN "
        "(SELECT client_id FROM clients WHERE account_id = ?))",
        scheduleID, since, accountID);
    if (!removed) return removed.err();
    if (*removed == 0) return noRowsError();
    return std::nullopt;
}

}  // namespace crm::db::sql
