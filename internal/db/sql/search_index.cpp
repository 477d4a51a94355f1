#include "internal/db/sql/search_index.hpp"

#include <string>

#include "internal/db/sql/search_terms.hpp"

namespace crm::db::sql {

Err indexCustomer(Session& tx, std::int64_t customerID) {
    if (auto gone = tx.exec("DELETE FROM customer_terms WHERE customer_id = ?", customerID);
        !gone) {
        return gone.err();
    }
    // Her row is locked where units write side by side: an erasure or a
    // deletion of her, which locks it too, then runs wholly before or after,
    // and never leaves terms of a name it erased. A closed account's
    // customers, which wait for their purge, get no terms.
    auto row = tx.queryRow<std::int64_t, std::string, std::string>(
        "SELECT cl.account_id, COALESCE(cu.name, ''), COALESCE(cu.phone, '') FROM customers cu "
        "JOIN clients cl ON cl.client_id = cu.client_id "
        "JOIN accounts a ON a.account_id = cl.account_id WHERE cu.customer_id = ?" +
            tx.dialect().lockRows("cu"),
        customerID);
    if (row) {
        const auto& [accountID, name, phone] = *row;
        for (const std::string& term : customerTerms(name, phone)) {
            auto added = tx.exec(
                "INSERT INTO customer_terms (account_id, term, customer_id) VALUES (?, ?, ?) "
                "ON CONFLICT DO NOTHING",
                accountID, term, customerID);
            if (!added) return added.err();
        }
    } else if (row.error().text != kNoRowsText) {
        return row.err();
    }
    return tx.exec("DELETE FROM customer_terms_stale WHERE customer_id = ?", customerID).err();
}

}  // namespace crm::db::sql
