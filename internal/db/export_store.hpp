#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/db/result.hpp"

namespace crm::db {

// The lists that leave the system whole, one per kind of record.
enum class ExportKind { Clients, Customers, Services, Scheduling, Payments, Questions, Answers };

// What a column holds: a whole number, a sum of money in whole cents, a
// yes-or-no, or text (dates and times included, as text).
enum class ColumnType { Integer, Cents, Flag, Text };

struct ExportColumn {
    std::string_view name;
    ColumnType type;
};

// One value: NULL, a number (Integer, Cents, Flag) or a text.
using ExportCell = std::variant<std::monostate, std::int64_t, std::string>;
using ExportRow = std::vector<ExportCell>;

// The columns of a kind's rows, in order; the first is the record's id, and
// the names of related records stand beside their ids.
std::span<const ExportColumn> exportColumns(ExportKind kind);

// The kind a file name stem ("payments") names, if any.
std::optional<ExportKind> exportKindNamed(std::string_view name);
std::string_view exportKindName(ExportKind kind);

// Which rows: always those of the account; each other filter, when greater
// than 0, keeps the rows of that client, customer (for answers: of a question
// of that customer) or question, where the kind has one.
struct ExportFilter {
    std::int64_t accountID = 0;
    std::int64_t clientID = 0;
    std::int64_t customerID = 0;
    std::int64_t questionID = 0;
};

// The account's own fields that leave with its data; never a password hash
// nor a session.
struct AccountSummary {
    std::int64_t accountID = 0;
    std::string name;
    std::string email;
    std::string createdAt;
};

// Reads whole lists in batches, each batch a read of its own: a download
// that is read slowly never holds one snapshot of the file open.
class ExportStore {
public:
    virtual ~ExportStore() = default;

    // Up to `count` rows of the kind and filter whose id is above `afterID`,
    // by id; fewer only at the end.
    virtual Result<std::vector<ExportRow>> batch(ExportKind kind, const ExportFilter& filter,
                                                 std::int64_t afterID, std::size_t count) = 0;

    // The account `accountID`; the no-rows error when there is none.
    virtual Result<AccountSummary> account(std::int64_t accountID) = 0;
};

}  // namespace crm::db
