#pragma once

#include <string>

#include "internal/db/postgres/database.hpp"
#include "internal/db/report_store.hpp"

namespace crm::db::postgres {

// The functions the report, export and history statements share, so that
// they read a SQLite file's loose values alike (a valid date text, the UTC
// day or time of Unix seconds, whole cents of a double), and the index the
// report reads a period through. Created or replaced at start-up.
extern const std::string kReportSchema;

// The report in PostgreSQL: each section one statement over the period's
// rows, all of them inside the caller's read snapshot when it has one.
class Reports final : public ReportStore {
public:
    explicit Reports(Database& db) : db_(db) {}

    Result<Report> report(const ReportQuery& query) override;

private:
    Database& db_;
};

}  // namespace crm::db::postgres
