#pragma once

#include <cstdint>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/page.hpp"
#include "internal/db/records.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

// What a list of a kind reads back for each record: the record itself, or
// for answers the record with the names it refers to.
template <class T>
struct ListedAs {
    using type = T;
};
template <>
struct ListedAs<Answer> {
    using type = AnswerWithDetails;
};
template <class T>
using Listed = typename ListedAs<T>::type;

// The filters a list page may set; each kind applies those it has, and 0 or
// less drops a filter. The account is always applied.
struct ListFilter {
    std::int64_t accountID = 0;
    std::int64_t clientID = 0;
    std::int64_t customerID = 0;
    std::int64_t questionID = 0;
};

// The records of one kind, each kept to its account: a client by its
// account, every other kind through its client. A record of another account
// is out of reach as if it did not exist: reads fail with the no-rows error,
// updates and deletes change nothing and succeed.
template <class T>
class RecordStore {
public:
    virtual ~RecordStore() = default;

    // Stores every field but the id and writes the new id into `rec`; on
    // failure `rec` is unchanged.
    virtual Err create(T& rec) = 0;

    // The record `id` of the account, or the no-rows error.
    virtual Result<T> get(std::int64_t accountID, std::int64_t id) = 0;

    // Writes the kind's updatable fields of `values` into the record `id`.
    virtual Err update(std::int64_t accountID, std::int64_t id, const T& values) = 0;

    // Deletes the record `id`, leaving the records that refer to it.
    virtual Err remove(std::int64_t accountID, std::int64_t id) = 0;

    // Nothing when the record `id` lies in the account; else the no-rows
    // error, or the storage's.
    virtual Err findInAccount(std::int64_t accountID, std::int64_t id) = 0;

    // The client of record `id` whatever its account, or the no-rows error.
    virtual Result<std::int64_t> clientOf(std::int64_t id) = 0;

    // The records of the filter in the kind's order, within `page`.
    virtual Result<std::vector<Listed<T>>> list(const ListFilter& filter, const Page& page) = 0;
};

}  // namespace crm::db
