#pragma once

#include "internal/db/export_store.hpp"
#include "internal/db/postgres/database.hpp"

namespace crm::db::postgres {

// The export lists in PostgreSQL: each batch one statement of its own (and so
// one short read), seeking past the last id of the batch before.
class Exports final : public ExportStore {
public:
    explicit Exports(Database& db) : db_(db) {}

    Result<std::vector<ExportRow>> batch(ExportKind kind, const ExportFilter& filter,
                                         std::int64_t afterID, std::size_t count) override;
    Result<AccountSummary> account(std::int64_t accountID) override;

private:
    Database& db_;
};

}  // namespace crm::db::postgres
