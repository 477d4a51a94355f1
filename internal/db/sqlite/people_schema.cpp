#include "internal/db/sqlite/people_schema.hpp"

namespace crm::db::sqlite {

// The terms are the search's index itself: a customer's rows lie together
// under the account in byte order, so a prefix is one range of the key.
// A customer enters the stale list when she is written (a name, a phone, a
// business of another account); the indexer writes her terms again and
// takes her off it. Removed by any path (her record page, her business's
// deletion, the purge of a closed account, another program), her terms and
// notes go with her row.
const std::string kPeopleSchema = R"(
CREATE TABLE IF NOT EXISTS customer_notes (
    customer_id INTEGER PRIMARY KEY,
    notes TEXT NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS customer_terms (
    account_id INTEGER NOT NULL,
    term TEXT NOT NULL,
    customer_id INTEGER NOT NULL,
    PRIMARY KEY (account_id, term, customer_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS customer_terms_customer ON customer_terms (customer_id);
CREATE TABLE IF NOT EXISTS customer_terms_stale (
    customer_id INTEGER PRIMARY KEY
);
CREATE TRIGGER IF NOT EXISTS customers_terms_insert AFTER INSERT ON customers BEGIN
    INSERT OR IGNORE INTO customer_terms_stale (customer_id) VALUES (NEW.customer_id);
END;
CREATE TRIGGER IF NOT EXISTS customers_terms_update
AFTER UPDATE OF customer_id, name, phone, client_id ON customers BEGIN
    INSERT OR IGNORE INTO customer_terms_stale (customer_id) VALUES (OLD.customer_id);
    INSERT OR IGNORE INTO customer_terms_stale (customer_id) VALUES (NEW.customer_id);
END;
CREATE TRIGGER IF NOT EXISTS customers_people_delete AFTER DELETE ON customers BEGIN
    DELETE FROM customer_terms WHERE customer_id = OLD.customer_id;
    DELETE FROM customer_notes WHERE customer_id = OLD.customer_id;
END;
CREATE TRIGGER IF NOT EXISTS clients_terms_update AFTER UPDATE OF account_id ON clients BEGIN
    INSERT OR IGNORE INTO customer_terms_stale (customer_id)
        SELECT customer_id FROM customers WHERE client_id = NEW.client_id;
END;
)";

}  // namespace crm::db::sqlite
