#pragma once

#include <string>

namespace crm::testing {

// A fresh, empty PostgreSQL database in the cluster CRM_TEST_PG names,
// dropped when destroyed (whoever is still connected).
class PgDatabase {
public:
    PgDatabase();
    ~PgDatabase();
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    // Its connection URI.
    const std::string& uri() const { return uri_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::string uri_;
};

}  // namespace crm::testing
