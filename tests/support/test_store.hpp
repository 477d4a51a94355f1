#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace crm::testing {

// Whether this run's servers keep their data in PostgreSQL: the pg. copies
// of the HTTP tests set CRM_TEST_STORE=postgres, and tests/pg/with-cluster
// names the cluster in CRM_TEST_PG.
inline bool onPostgres() {
    const char* store = std::getenv("CRM_TEST_STORE");
    return store != nullptr && std::string_view(store) == "postgres";
}

inline bool isPostgresUri(std::string_view target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

// What the store of this run says: `sqlite` on a SQLite file, `postgres` on
// PostgreSQL (engine texts and the like).
inline std::string byStore(std::string sqlite, std::string postgres) {
    return onPostgres() ? std::move(postgres) : std::move(sqlite);
}

}  // namespace crm::testing
