#pragma once

#include <string>

#include "internal/db/report_store.hpp"
#include "internal/db/sql/session.hpp"

namespace crm::db::sql {

// The report: each section one statement over the period's rows, all of
// them inside the caller's read scope when it has one.
class Reports final : public ReportStore {
public:
    explicit Reports(Database& db);

    Result<Report> report(const ReportQuery& query) override;

private:
    Database& db_;
    // Whether the new customers' period binds as parameters 3 and 4 (the
    // engine refuses a parameter its text does not name), else as 5 and 6.
    bool timesNamedThird_;
    std::string received_;
    std::string byMethod_;
    std::string byService_;
    std::string byClient_;
    std::string owed_;
    std::string owedTotals_;
    std::string statuses_;
    std::string newCustomers_;
    std::string topCustomers_;
    std::string lapsed_;
};

}  // namespace crm::db::sql
