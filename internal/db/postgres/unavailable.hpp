#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/db/erasure_store.hpp"
#include "internal/db/export_store.hpp"
#include "internal/db/history_store.hpp"
#include "internal/db/report_store.hpp"

namespace crm::db::postgres {

// The stores whose queries have not been written for PostgreSQL yet: every
// call fails as the storage being unable to serve, so that their pages
// answer 503 with a plain reason instead of the server refusing to start.
Error unavailable();

class UnavailableReports final : public ReportStore {
public:
    Result<Report> report(const ReportQuery&) override { return unavailable(); }
};

class UnavailableExports final : public ExportStore {
public:
    Result<std::vector<ExportRow>> batch(ExportKind, const ExportFilter&, std::int64_t,
                                         std::size_t) override {
        return unavailable();
    }
    Result<AccountSummary> account(std::int64_t) override { return unavailable(); }
};

class UnavailableHistory final : public HistoryStore {
public:
    Result<CustomerHistory> history(std::int64_t, std::int64_t) override { return unavailable(); }
};

class UnavailableErasure final : public ErasureStore {
public:
    Err eraseCustomer(std::int64_t, std::int64_t) override { return unavailable(); }
    Err deleteClient(std::int64_t, std::int64_t) override { return unavailable(); }
    Err closeAccount(std::int64_t) override { return unavailable(); }
    Result<std::string> passwordHash(std::int64_t) override { return unavailable(); }
};

}  // namespace crm::db::postgres
