#include "internal/db/sql/erasure.hpp"

#include <utility>

namespace crm::db::sql {
namespace {

// Runs `statements` in order inside `tx`, each with the same one argument;
// stops at the first failure.
Err runAll(Session& tx, const std::vector<std::string>& statements, std::int64_t arg) {
    for (const std::string& sql : statements) {
        if (auto result = tx.exec(sql, arg); !result) return result.err();
    }
    return std::nullopt;
}

// Everything a client owns, the answers to its questions first: nothing that
// refers to a row is left once that row has gone.
std::vector<std::string> deleteClientSql(const Dialect& d) {
    const std::string client = d.arg(1);
    return {
        "DELETE FROM reminders WHERE schedule_id IN "
        "(SELECT schedule_id FROM scheduling WHERE client_id = " +
            client + ")",
        "DELETE FROM series_appointments WHERE series_id IN "
        "(SELECT series_id FROM series WHERE client_id = " +
            client + ")",
        "DELETE FROM series WHERE client_id = " + client,
        "DELETE FROM package_sessions WHERE package_id IN "
        "(SELECT package_id FROM packages WHERE client_id = " +
            client + ")",
        "DELETE FROM packages WHERE client_id = " + client,
        "DELETE FROM pix_settings WHERE client_id = " + client,
        "DELETE FROM answers WHERE client_id = " + client +
            " OR question_id IN (SELECT question_id FROM questions WHERE client_id = " + client +
            ")",
        "DELETE FROM questions WHERE client_id = " + client,
        "DELETE FROM payments WHERE client_id = " + client,
        "DELETE FROM online_bookings WHERE client_id = " + client,
        "DELETE FROM scheduling WHERE client_id = " + client,
        "DELETE FROM service_booking WHERE client_id = " + client,
        "DELETE FROM services WHERE client_id = " + client,
        "DELETE FROM customers WHERE client_id = " + client,
        "DELETE FROM booking_settings WHERE client_id = " + client,
        "DELETE FROM clients WHERE client_id = " + client,
    };
}

// The account's row first: every insert for the account (a record, a
// client, a session, a setting) checks that row inside its own unit, so one
// that comes after this unit stores nothing, and where units run side by side
// one that came before holds the row until it commits, and is then purged.
std::vector<std::string> closeAccountSql(const Dialect& d) {
    const std::string account = d.arg(1);
    return {
        "DELETE FROM accounts WHERE account_id = " + account,
        "DELETE FROM sessions WHERE account_id = " + account,
        "DELETE FROM account_settings WHERE account_id = " + account,
        "DELETE FROM agenda_seen WHERE account_id = " + account,
    };
}

// One slice of each table an account's clients own, those that refer to a
// row before it: bound with the account, then the slice's size. Run again
// until a slice deletes fewer rows than its size.
std::vector<std::string> purgeSlicesSql() {
    const std::string clientsOfAccount = "clients WHERE account_id = ?";
    const std::string clients = "(SELECT client_id FROM " + clientsOfAccount + ")";
    const auto ownedBy = [&](std::string_view table, std::string_view key) {
        const std::string t(table);
        const std::string k(key);
        return "DELETE FROM " + t + " WHERE " + k + " IN (SELECT " + k + " FROM " + t +
               " WHERE client_id IN " + clients + " LIMIT ?)";
    };
    return {
        "DELETE FROM reminders WHERE reminder_id IN (SELECT r.reminder_id FROM reminders r "
        "JOIN scheduling s ON s.schedule_id = r.schedule_id WHERE s.client_id IN " +
            clients + " LIMIT ?)",
        "DELETE FROM series_appointments WHERE schedule_id IN (SELECT sa.schedule_id FROM "
        "series_appointments sa JOIN series se ON se.series_id = sa.series_id WHERE "
        "se.client_id IN " +
            clients + " LIMIT ?)",
        ownedBy("series", "series_id"),
        "DELETE FROM package_sessions WHERE schedule_id IN (SELECT ps.schedule_id FROM "
        "package_sessions ps JOIN packages pk ON pk.package_id = ps.package_id WHERE "
        "pk.client_id IN " +
            clients + " LIMIT ?)",
        ownedBy("packages", "package_id"),
        ownedBy("pix_settings", "client_id"),
        ownedBy("answers", "answer_id"),
        "DELETE FROM answers WHERE answer_id IN (SELECT a.answer_id FROM answers a "
        "JOIN questions q ON q.question_id = a.question_id WHERE q.client_id IN " +
            clients + " LIMIT ?)",
        ownedBy("questions", "question_id"),
        ownedBy("payments", "payment_id"),
        ownedBy("online_bookings", "schedule_id"),
        ownedBy("scheduling", "schedule_id"),
        ownedBy("service_booking", "service_id"),
        ownedBy("services", "service_id"),
        ownedBy("customers", "customer_id"),
        ownedBy("booking_settings", "client_id"),
        "DELETE FROM clients WHERE client_id IN (SELECT client_id FROM " + clientsOfAccount +
            " LIMIT ?)",
    };
}

// The customer's own texts, her notes and search terms, and the texts of
// her questions and the answers to them, and the notes of her online
// bookings, whose private links stop answering (a token of that shape is
// never looked up). The terms go after her row is written (and, where units
// run side by side, locked), so the search's indexer, which locks the row
// it indexes, leaves none of the old name. (Deleting a customer, by any
// path, takes her notes and terms in the schemas' triggers.)
std::vector<std::string> eraseCustomerSql(const Dialect& d) {
    const std::string customer = d.arg(1);
    return {
        "DELETE FROM customer_notes WHERE customer_id = " + customer,
        "UPDATE customers SET name = 'Erased customer ' || customer_id, phone = '', "
        "birth_date = '', instagram = '' WHERE customer_id = " +
            customer,
        "DELETE FROM customer_terms WHERE customer_id = " + customer,
        "UPDATE online_bookings SET note = '', token = 'erased-' || schedule_id "
        "WHERE schedule_id IN (SELECT schedule_id FROM scheduling WHERE customer_id = " +
            customer + ")",
        "UPDATE questions SET question = '[erased]' WHERE customer_id = " + customer,
        "UPDATE answers SET answer = '[erased]' "
        "WHERE question_id IN (SELECT question_id FROM questions WHERE customer_id = " +
            customer + ")",
    };
}

}  // namespace

Erasure::Erasure(Database& db)
    : db_(db),
      deleteClient_(deleteClientSql(db.dialect())),
      closeAccount_(closeAccountSql(db.dialect())),
      purgeSlices_(purgeSlicesSql()),
      eraseCustomer_(eraseCustomerSql(db.dialect())),
      findCustomer_(
          "SELECT cu.customer_id FROM customers cu JOIN clients cl "
          "ON cl.client_id = cu.client_id WHERE cu.customer_id = ? AND cl.account_id = ?" +
          db.dialect().lockRows("cu")),
      findClient_("SELECT client_id FROM clients WHERE client_id = ? AND account_id = ?" +
                  db.dialect().lockRows()) {}

// Each unit checks the row it starts from inside the unit, and locks it
// where units write side by side: writers of the same rows then wait for
// it, so the check still holds when the writes run.
// Each removal, once committed, has the engine drop the old copies of what it
// removed where it can (Database::scrub).
Err Erasure::eraseCustomer(std::int64_t accountID, std::int64_t customerID) {
    Err err = db_.write([&](Session& tx) -> Err {
        auto found = tx.queryRow<std::int64_t>(findCustomer_, customerID, accountID);
        if (!found) return found.err();
        return runAll(tx, eraseCustomer_, customerID);
    });
    if (!err) db_.scrub();
    return err;
}

Err Erasure::deleteClient(std::int64_t accountID, std::int64_t clientID) {
    bool removed = false;
    Err err = db_.write([&](Session& tx) -> Err {
        auto found = tx.queryRow<std::int64_t>(findClient_, clientID, accountID);
        if (!found) return found.error().text == kNoRowsText ? std::nullopt : found.err();
        removed = true;
        return runAll(tx, deleteClient_, clientID);
    });
    if (!err && removed) db_.scrub();
    return err;
}

Err Erasure::closeAccount(std::int64_t accountID) {
    Err err = db_.write([&](Session& tx) { return runAll(tx, closeAccount_, accountID); });
    if (!err) db_.scrub();
    return err;
}

Err Erasure::purgeAccount(std::int64_t accountID) {
    for (const std::string& slice : purgeSlices_) {
        for (std::int64_t deleted = kPurgeSlice; deleted == kPurgeSlice;) {
            if (Err err = db_.write([&](Session& tx) -> Err {
                    auto result = tx.exec(slice, accountID, kPurgeSlice);
                    if (!result) return result.err();
                    deleted = *result;
                    return std::nullopt;
                })) {
                return err;
            }
        }
    }
    db_.scrub();
    return std::nullopt;
}

Result<std::int64_t> Erasure::purgeClosedAccounts() {
    std::int64_t purged = 0;
    for (;;) {
        std::vector<std::int64_t> closed;
        {
            Rows rows = db_.query(
                "SELECT DISTINCT c.account_id FROM clients c WHERE c.account_id IS NOT NULL AND "
                "NOT EXISTS (SELECT 1 FROM accounts a WHERE a.account_id = c.account_id) "
                "LIMIT 100");
            while (rows.next()) {
                std::int64_t id = 0;
                if (Err err = rows.scan(id)) return std::move(*err);
                closed.push_back(id);
            }
            if (Err err = rows.err()) return std::move(*err);
        }
        if (closed.empty()) return purged;
        for (const std::int64_t id : closed) {
            if (Err err = purgeAccount(id)) return std::move(*err);
        }
        purged += static_cast<std::int64_t>(closed.size());
    }
}

Result<std::string> Erasure::passwordHash(std::int64_t accountID) {
    auto row =
        db_.queryRow<std::string>("SELECT password FROM accounts WHERE account_id = ?", accountID);
    if (!row) return std::move(row).error();
    return std::move(std::get<0>(*row));
}

}  // namespace crm::db::sql
