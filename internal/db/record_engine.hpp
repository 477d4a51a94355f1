#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/page.hpp"
#include "internal/db/records.hpp"
#include "internal/db/result.hpp"
#include "internal/db/row.hpp"
#include "internal/db/table.hpp"
#include "internal/db/value.hpp"

namespace crm::db {

// The filters a list page may set; each kind applies those its table names,
// and 0 or less drops a filter.
struct ListFilter {
    std::int64_t accountID = 0;
    std::int64_t clientID = 0;
    std::int64_t customerID = 0;
    std::int64_t questionID = 0;
};

// Called for each row read; a failure stops the reading and is returned.
using RowReader = std::function<Err(Row& row)>;

// What an engine does with any kind's records, given its table (see
// RecordStore for what each keeps to). Statements are the engine's own,
// built from the table; every value is bound.
class RecordEngine {
public:
    virtual ~RecordEngine() = default;

    // Inserts every column but the id, `values` in the table's order;
    // returns the new id.
    virtual Result<std::int64_t> insert(const TableSpec& table, std::span<const Value> values) = 0;

    // Reads the record `id` of the account into `read`; the no-rows error
    // when there is none.
    virtual Err get(const TableSpec& table, std::int64_t accountID, std::int64_t id,
                    const RowReader& read) = 0;

    // Writes the updatable columns, `values` in the table's order.
    virtual Err update(const TableSpec& table, std::int64_t accountID, std::int64_t id,
                       std::span<const Value> values) = 0;

    virtual Err remove(const TableSpec& table, std::int64_t accountID, std::int64_t id) = 0;
    virtual Err findInAccount(const TableSpec& table, std::int64_t accountID, std::int64_t id) = 0;
    virtual Result<std::int64_t> clientOf(const TableSpec& table, std::int64_t id) = 0;

    // Reads the rows of the table's list under `filter`, in the table's order.
    virtual Err list(const TableSpec& table, const ListFilter& filter, const Page& page,
                     const RowReader& each) = 0;

    // The answers of the account (optionally of one question) with the names
    // of their question, its customer and its client; answers whose
    // question, customer or client is gone are left out.
    virtual Result<std::vector<AnswerWithDetails>> answerDetails(const ListFilter& filter,
                                                                 const Page& page) = 0;
};

}  // namespace crm::db
