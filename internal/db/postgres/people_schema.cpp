#include "internal/db/postgres/people_schema.hpp"

namespace crm::db::postgres {

// As in the file: the terms sort byte by byte (COLLATE "C"), so a prefix is
// one range of the key; the triggers put every customer written on the
// stale list, which the indexer empties, and take a removed customer's
// terms and notes with her.
const std::string kPeopleSchema = R"(
CREATE TABLE IF NOT EXISTS customer_notes (
    customer_id BIGINT PRIMARY KEY,
    notes TEXT NOT NULL,
    updated_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS customer_terms (
    account_id BIGINT NOT NULL,
    term TEXT COLLATE "C" NOT NULL,
    customer_id BIGINT NOT NULL,
    PRIMARY KEY (account_id, term, customer_id)
);
CREATE INDEX IF NOT EXISTS customer_terms_customer ON customer_terms (customer_id);
CREATE TABLE IF NOT EXISTS customer_terms_stale (
    customer_id BIGINT PRIMARY KEY
);
CREATE OR REPLACE FUNCTION crm_customer_terms_stale() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        DELETE FROM customer_terms WHERE customer_id = OLD.customer_id;
        DELETE FROM customer_notes WHERE customer_id = OLD.customer_id;
        RETURN NULL;
    END IF;
    IF TG_OP = 'UPDATE' THEN
        INSERT INTO customer_terms_stale (customer_id) VALUES (OLD.customer_id)
            ON CONFLICT DO NOTHING;
    END IF;
    INSERT INTO customer_terms_stale (customer_id) VALUES (NEW.customer_id)
        ON CONFLICT DO NOTHING;
    RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER customers_terms_stale
    AFTER INSERT OR DELETE OR UPDATE OF customer_id, name, phone, client_id ON customers
    FOR EACH ROW EXECUTE FUNCTION crm_customer_terms_stale();
CREATE OR REPLACE FUNCTION crm_client_terms_stale() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO customer_terms_stale (customer_id)
        SELECT customer_id FROM customers WHERE client_id = NEW.client_id
        ON CONFLICT DO NOTHING;
    RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER clients_terms_stale AFTER UPDATE OF account_id ON clients
    FOR EACH ROW EXECUTE FUNCTION crm_client_terms_stale();
)";

}  // namespace crm::db::postgres
