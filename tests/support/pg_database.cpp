/*
 * Creates a PostgreSQL database for one object's lifetime and drops it at the end. Creating and
 * dropping go through a maintenance connection, because a database must exist before it can be
 * connected to and cannot be dropped from within. The SQLite look-alike functions are then
 * installed over the new database's own URI. Each step opens and closes its own connection.
 */
#include "tests/support/pg_database.hpp"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace crm::testing {
namespace {

std::string maintenanceUri() {
    const char* uri = std::getenv("CRM_TEST_PG");
    if (uri == nullptr || *uri == '\0') {
        throw std::runtime_error(
            "CRM_TEST_PG is not set: run PostgreSQL tests under tests/pg/with-cluster");
    }
    return uri;
}

// Functions of SQLite's that tests use to look at stored rows, for texts
// that read the same on both stores.
constexpr const char* kSqliteFunctions = R"(
CREATE FUNCTION group_concat_step(acc text, v text, sep text) RETURNS text LANGUAGE sql
    IMMUTABLE AS $$ SELECT CASE WHEN v IS NULL THEN acc WHEN acc IS NULL THEN v
                                ELSE acc || sep || v END $$;
CREATE FUNCTION group_concat_step(acc text, v text) RETURNS text LANGUAGE sql
    IMMUTABLE AS $$ SELECT group_concat_step(acc, v, ',') $$;
CREATE AGGREGATE group_concat(text, text) (SFUNC = group_concat_step, STYPE = text);
CREATE AGGREGATE group_concat(text) (SFUNC = group_concat_step, STYPE = text);
CREATE FUNCTION printf(f text, v double precision) RETURNS text LANGUAGE sql
    IMMUTABLE AS $$ SELECT to_char(v, 'FM999999999999990.00') $$;
CREATE FUNCTION typeof(v double precision) RETURNS text LANGUAGE sql
    IMMUTABLE AS $$ SELECT CASE WHEN v IS NULL THEN 'null' ELSE 'real' END $$;
CREATE FUNCTION typeof(v bigint) RETURNS text LANGUAGE sql
    IMMUTABLE AS $$ SELECT CASE WHEN v IS NULL THEN 'null' ELSE 'integer' END $$;
CREATE FUNCTION typeof(v text) RETURNS text LANGUAGE sql
    IMMUTABLE AS $$ SELECT CASE WHEN v IS NULL THEN 'null' ELSE 'text' END $$;
)";

// Runs `sql` on the database `uri` names.
void runOn(const std::string& uri, const std::string& sql) {
    // libpq hands back a connection object even when connecting fails, so both paths end in
    // PQfinish. The error text is copied first, as PQfinish frees it, and the throw comes last so
    // that nothing leaks.
    PGconn* conn = PQconnectdb(uri.c_str());
    std::string failure;
    if (PQstatus(conn) != CONNECTION_OK) {
        failure = PQerrorMessage(conn);
    } else {
        PGresult* res = PQexec(conn, sql.c_str());
        // Only the last statement's result comes back, and one that returns rows, such as a
        // SELECT, counts as a failure here.
        if (PQresultStatus(res) != PGRES_COMMAND_OK) failure = PQerrorMessage(conn);
        PQclear(res);
    }
    PQfinish(conn);
    if (!failure.empty()) throw std::runtime_error(sql + ": " + failure);
}

}  // namespace

PgDatabase::PgDatabase() {
    static std::atomic<int> made{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // The process id separates concurrent test processes, the counter separates objects within
    // one.
    name_ = "crm_" + std::to_string(::getpid()) + "_" + std::to_string(made++) + "_" +
            std::to_string(now % 1000000);
    runOn(maintenanceUri(), "CREATE DATABASE " + name_);
    // The maintenance URI with this database's name in its path.
    const std::string base = maintenanceUri();
    const auto query = base.find('?');
    const auto slash = base.rfind('/', query);
    uri_ =
        base.substr(0, slash + 1) + name_ + (query == std::string::npos ? "" : base.substr(query));
    runOn(uri_, kSqliteFunctions);
}

PgDatabase::~PgDatabase() {
    // An exception leaving a destructor would terminate the test process.
    try {
        runOn(maintenanceUri(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The cluster goes away with the run.
    }
}

}  // namespace crm::testing
