#include "internal/db/sql/pix.hpp"

#include <utility>

namespace crm::db::sql {
namespace {

// The columns of a payment with its client's settings, from payments p,
// clients cl and pix_settings ps (LEFT JOINed where a key is optional).
std::string paymentColumns(const Dialect& d) {
    return "SELECT p.payment_id, COALESCE(p.schedule_id, 0), p.customer_id, COALESCE(cu.name, ''), "
           "COALESCE(cu.phone, ''), " +
           d.cents("p.amount") + ", " + d.flag("p.has_paid = 1") + ", " + d.paymentDay("p.") +
           ", cl.client_id, cl.name, COALESCE(ps.pix_key, ''), COALESCE(ps.key_kind, ''), "
           "COALESCE(ps.merchant_name, ''), COALESCE(ps.merchant_city, '') "
           "FROM payments p JOIN clients cl ON cl.client_id = p.client_id "
           "LEFT JOIN customers cu ON cu.customer_id = p.customer_id "
           "AND cu.client_id = p.client_id ";
}

Err readPayment(Rows& rows, PixPayment& p) {
    std::int64_t paid = 0;
    Err err = rows.scan(p.paymentID, p.scheduleID, p.customerID, p.customerName, p.customerPhone,
                        p.cents, paid, p.day, p.payee.clientID, p.payee.clientName, p.payee.key,
                        p.payee.keyKind, p.payee.merchantName, p.payee.merchantCity);
    p.paid = paid != 0;
    return err;
}

}  // namespace

Pix::Pix(Database& db) : db_(db) {
    const Dialect& d = db.dialect();
    settings_ =
        "SELECT cl.client_id, cl.name, COALESCE(ps.pix_key, ''), COALESCE(ps.key_kind, ''), "
        "COALESCE(ps.merchant_name, ''), COALESCE(ps.merchant_city, '') FROM clients cl "
        "LEFT JOIN pix_settings ps ON ps.client_id = cl.client_id WHERE cl.account_id = ? "
        "ORDER BY " +
        d.bytes("cl.name") + ", cl.client_id LIMIT ?";
    payment_ = paymentColumns(d) +
               "LEFT JOIN pix_settings ps ON ps.client_id = cl.client_id "
               "WHERE p.payment_id = ? AND cl.account_id = ?";
    unpaid_ = paymentColumns(d) + "JOIN pix_settings ps ON ps.client_id = cl.client_id " +
              "WHERE cl.account_id = " + d.intArg(1) + " AND (" + d.intArg(2) +
              " <= 0 OR cl.client_id = " + d.intArg(2) + ") AND COALESCE(p.has_paid, 0) <> 1";
    unpaidOfAppointments_ =
        paymentColumns(d) + "JOIN pix_settings ps ON ps.client_id = cl.client_id " +
        "JOIN scheduling s ON s.schedule_id = p.schedule_id AND s.client_id = p.client_id " +
        "WHERE cl.account_id = " + d.intArg(1) + " AND (" + d.intArg(2) +
        " <= 0 OR cl.client_id = " + d.intArg(2) + ") AND COALESCE(p.has_paid, 0) <> 1 AND " +
        d.bytes("s.plan_date") + " BETWEEN " + d.textArg(3) + " AND " + d.textArg(4) +
        " ORDER BY p.payment_id";
}

Result<std::vector<PixSettings>> Pix::settings(std::int64_t accountID, std::int64_t limit) {
    std::vector<PixSettings> out;
    Err err =
        eachRow<std::int64_t, std::string, std::string, std::string, std::string, std::string>(
            db_.query(settings_, accountID, limit),
            [&](std::int64_t client, std::string name, std::string key, std::string kind,
                std::string merchant, std::string city) {
                out.push_back({client, std::move(name), std::move(key), std::move(kind),
                               std::move(merchant), std::move(city)});
            });
    if (err) return std::move(*err);
    return out;
}

Err Pix::save(std::int64_t accountID, const PixSettings& s, std::int64_t now) {
    return db_.write([&](Session& tx) -> Err {
        auto found = tx.queryRow<std::int64_t>(
            "SELECT client_id FROM clients WHERE client_id = ? AND account_id = ?" +
                tx.dialect().lockRows(),
            s.clientID, accountID);
        if (!found) return found.err();
        return tx
            .exec(
                "INSERT INTO pix_settings (client_id, pix_key, key_kind, merchant_name, "
                "merchant_city, updated_at) VALUES (?, ?, ?, ?, ?, ?) "
                "ON CONFLICT (client_id) DO UPDATE SET pix_key = excluded.pix_key, "
                "key_kind = excluded.key_kind, merchant_name = excluded.merchant_name, "
                "merchant_city = excluded.merchant_city, updated_at = excluded.updated_at",
                s.clientID, s.key, s.keyKind, s.merchantName, s.merchantCity, now)
            .err();
    });
}

Result<PixPayment> Pix::payment(std::int64_t accountID, std::int64_t paymentID) {
    Rows rows = db_.query(payment_, paymentID, accountID);
    if (!rows.next()) {
        if (Err err = rows.err()) return std::move(*err);
        return noRowsError();
    }
    PixPayment p;
    if (Err err = readPayment(rows, p)) return std::move(*err);
    return p;
}

namespace {

Result<std::vector<PixPayment>> readPayments(Rows rows) {
    std::vector<PixPayment> out;
    while (rows.next()) {
        PixPayment p;
        if (Err err = readPayment(rows, p)) return std::move(*err);
        out.push_back(std::move(p));
    }
    if (Err err = rows.err()) return std::move(*err);
    return out;
}

}  // namespace

Result<std::vector<PixPayment>> Pix::unpaidWithKey(std::int64_t accountID, std::int64_t clientID) {
    return readPayments(db_.query(unpaid_, accountID, clientID));
}

Result<std::vector<PixPayment>> Pix::unpaidOfAppointments(std::int64_t accountID,
                                                          std::int64_t clientID,
                                                          std::string_view first,
                                                          std::string_view last) {
    return readPayments(db_.query(unpaidOfAppointments_, accountID, clientID, first, last));
}

}  // namespace crm::db::sql
