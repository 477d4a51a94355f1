#include "internal/db/postgres/owner_schema.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "internal/db/postgres/connection.hpp"

namespace crm::db::postgres {
namespace {

constexpr std::array<std::string_view, 5> kThroughClient = {"customers", "services", "scheduling",
                                                            "payments", "questions"};

// A row's owner is set before it is written, from its client (or its
// question's client): no second write of the row. A client or question that
// appears, moves or goes has the rows reached through it written again, so
// that the row triggers set their owners anew; a new one does so only when
// rows were left naming its id (a copy that gives ids, or rows written
// before their client), so that adding a client costs a few index probes.
const std::string kFunctions = R"(
CREATE OR REPLACE FUNCTION crm_client_owner() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.account_id := (SELECT c.account_id FROM clients c WHERE c.client_id = NEW.client_id);
    RETURN NEW;
END $$;
CREATE OR REPLACE FUNCTION crm_answer_owner() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.account_id := (SELECT c.account_id FROM questions q JOIN clients c
                       ON c.client_id = q.client_id WHERE q.question_id = NEW.question_id);
    RETURN NEW;
END $$;
CREATE OR REPLACE FUNCTION crm_clients_owned() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    ids bigint[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        IF NOT (EXISTS (SELECT 1 FROM customers WHERE client_id = NEW.client_id)
                OR EXISTS (SELECT 1 FROM services WHERE client_id = NEW.client_id)
                OR EXISTS (SELECT 1 FROM scheduling WHERE client_id = NEW.client_id)
                OR EXISTS (SELECT 1 FROM payments WHERE client_id = NEW.client_id)
                OR EXISTS (SELECT 1 FROM questions WHERE client_id = NEW.client_id)) THEN
            RETURN NULL;
        END IF;
        ids := ARRAY[NEW.client_id];
    ELSIF TG_OP = 'DELETE' THEN
        ids := ARRAY[OLD.client_id];
    ELSIF OLD.client_id IS DISTINCT FROM NEW.client_id
          OR OLD.account_id IS DISTINCT FROM NEW.account_id THEN
        ids := ARRAY[OLD.client_id, NEW.client_id];
    ELSE
        RETURN NULL;
    END IF;
    UPDATE customers SET client_id = client_id WHERE client_id = ANY (ids);
    UPDATE services SET client_id = client_id WHERE client_id = ANY (ids);
    UPDATE scheduling SET client_id = client_id WHERE client_id = ANY (ids);
    UPDATE payments SET client_id = client_id WHERE client_id = ANY (ids);
    UPDATE questions SET client_id = client_id WHERE client_id = ANY (ids);
    RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION crm_questions_owned() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    ids bigint[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        IF NOT EXISTS (SELECT 1 FROM answers WHERE question_id = NEW.question_id) THEN
            RETURN NULL;
        END IF;
        ids := ARRAY[NEW.question_id];
    ELSIF TG_OP = 'DELETE' THEN
        ids := ARRAY[OLD.question_id];
    ELSIF OLD.question_id IS DISTINCT FROM NEW.question_id
          OR OLD.account_id IS DISTINCT FROM NEW.account_id THEN
        ids := ARRAY[OLD.question_id, NEW.question_id];
    ELSE
        RETURN NULL;
    END IF;
    UPDATE answers SET question_id = question_id WHERE question_id = ANY (ids);
    RETURN NULL;
END $$;
)";

// Partial: a row without an owner is in no list that reads these. The
// appointments' order is their list's, plan dates newest first with the
// undated last.
const std::string kOwnerIndexes = R"(
CREATE INDEX IF NOT EXISTS customers_account_list ON customers (account_id, created_at, customer_id)
    WHERE account_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS services_account_list ON services (account_id, created_at, service_id)
    WHERE account_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS scheduling_account_list
    ON scheduling (account_id, plan_date DESC NULLS LAST, schedule_id DESC)
    WHERE account_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS payments_account_list ON payments (account_id, created_at, payment_id)
    WHERE account_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS questions_account_list ON questions (account_id, created_at, question_id)
    WHERE account_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS answers_account_list ON answers (account_id, created_at, answer_id)
    WHERE account_id IS NOT NULL;
)";

std::string triggers() {
    std::string sql;
    for (const std::string_view table : kThroughClient) {
        const std::string t(table);
        sql += "CREATE OR REPLACE TRIGGER " + t + "_owner BEFORE INSERT OR UPDATE ON " + t +
               " FOR EACH ROW EXECUTE FUNCTION crm_client_owner();\n";
    }
    sql +=
        "CREATE OR REPLACE TRIGGER answers_owner BEFORE INSERT OR UPDATE ON answers "
        "FOR EACH ROW EXECUTE FUNCTION crm_answer_owner();\n"
        "CREATE OR REPLACE TRIGGER clients_owned AFTER INSERT OR UPDATE OR DELETE ON clients "
        "FOR EACH ROW EXECUTE FUNCTION crm_clients_owned();\n"
        "CREATE OR REPLACE TRIGGER questions_owned AFTER INSERT OR UPDATE OR DELETE ON questions "
        "FOR EACH ROW EXECUTE FUNCTION crm_questions_owned();\n";
    return sql;
}

// Every row's owner as the triggers would have set it, written only where
// it differs; the questions before the answers, which read them.
std::string fill() {
    std::string sql;
    for (const std::string_view table : kThroughClient) {
        const std::string t(table);
        sql += "UPDATE " + t + " t SET account_id = (SELECT c.account_id FROM clients c " +
               "WHERE c.client_id = t.client_id) WHERE t.account_id IS DISTINCT FROM " +
               "(SELECT c.account_id FROM clients c WHERE c.client_id = t.client_id);\n";
    }
    sql +=
        "UPDATE answers a SET account_id = q.account_id FROM questions q "
        "WHERE q.question_id = a.question_id AND a.account_id IS DISTINCT FROM q.account_id;\n"
        "UPDATE answers a SET account_id = NULL WHERE a.account_id IS NOT NULL AND NOT EXISTS "
        "(SELECT 1 FROM questions q WHERE q.question_id = a.question_id);\n";
    return sql;
}

}  // namespace

Err migrateOwners(Connection& conn) {
    std::string columns;
    for (const std::string_view table : kThroughClient) {
        columns +=
            "ALTER TABLE " + std::string(table) + " ADD COLUMN IF NOT EXISTS account_id BIGINT;\n";
    }
    columns += "ALTER TABLE answers ADD COLUMN IF NOT EXISTS account_id BIGINT;\n";
    if (Err err = conn.script(columns)) return err;
    // Some trigger missing: rows may have been written without it.
    auto present = conn.run(
        "SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal AND tgname IN "
        "('customers_owner', 'services_owner', 'scheduling_owner', 'payments_owner', "
        "'questions_owner', 'answers_owner', 'clients_owned', 'questions_owned')",
        {});
    if (!present) return std::move(present).error();
    std::int64_t found = 0;
    if (!present->next()) return plainError("no count of the owner triggers");
    if (Err err = present->scan(found)) return err;
    if (Err err = conn.script(kFunctions + triggers())) return err;
    if (found < 8) {
        if (Err err = conn.script("BEGIN; " + fill() + "COMMIT")) return err;
    }
    return conn.script(kOwnerIndexes);
}

}  // namespace crm::db::postgres
