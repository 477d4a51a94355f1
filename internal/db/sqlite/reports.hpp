#pragma once

#include "internal/db/report_store.hpp"
#include "internal/db/sqlite/database.hpp"

namespace crm::db::sqlite {

// The indexes the report reads a period through: payments by client and the
// day they count on, so that a month costs the month's rows. Created where
// missing.
extern const std::string kReportIndexes;

// The report in SQLite: each section one statement over the period's rows,
// all of them inside the caller's read transaction when it has one.
class Reports final : public ReportStore {
public:
    explicit Reports(Database& db) : db_(db) {}

    Result<Report> report(const ReportQuery& query) override;

private:
    Database& db_;
};

}  // namespace crm::db::sqlite
