#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/page.hpp"
#include "internal/db/record_engine.hpp"
#include "internal/db/records.hpp"
#include "internal/db/result.hpp"
#include "internal/db/table.hpp"
#include "internal/db/value.hpp"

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

// The records of one kind, each kept to its account: a client by its
// account, every other kind through its client. A record of another account
// is out of reach as if it did not exist: reads fail with the no-rows error,
// updates and deletes change nothing and succeed. Values are bound and rows
// read by the kind's column table (table.hpp), so no position is matched by
// hand.
template <class T>
class RecordStore {
public:
    explicit RecordStore(RecordEngine& engine) : engine_(engine) {}

    // Stores every field but the id and writes the new id into `rec`; on
    // failure `rec` is unchanged.
    Err create(T& rec) {
        constexpr auto& columns = Table<T>::kColumns;
        std::array<Value, columns.size() - 1> values{};
        for (std::size_t i = 1; i < columns.size(); ++i) values[i - 1] = valueOf(rec, columns[i]);
        auto id = engine_.insert(specOf<T>(), values);
        if (!id) return std::move(id).error();
        rec.*idField<T>() = *id;
        return std::nullopt;
    }

    // The record `id` of the account, or the no-rows error.
    Result<T> get(std::int64_t accountID, std::int64_t id) {
        T rec;
        if (Err err = engine_.get(specOf<T>(), accountID, id,
                                  [&](Row& row) { return readInto(row, rec); })) {
            return std::move(*err);
        }
        return rec;
    }

    // Writes the kind's updatable fields of `values` into the record `id`.
    Err update(std::int64_t accountID, std::int64_t id, const T& values) {
        constexpr auto& columns = Table<T>::kColumns;
        std::array<Value, columns.size()> set{};
        std::size_t n = 0;
        for (const auto& c : columns) {
            if (c.updatable) set[n++] = valueOf(values, c);
        }
        return engine_.update(specOf<T>(), accountID, id, std::span<const Value>(set.data(), n));
    }

    // Deletes the record `id`, leaving the records that refer to it.
    Err remove(std::int64_t accountID, std::int64_t id) {
        return engine_.remove(specOf<T>(), accountID, id);
    }

    // Nothing when the record `id` lies in the account; else the no-rows
    // error, or the storage's.
    Err findInAccount(std::int64_t accountID, std::int64_t id) {
        return engine_.findInAccount(specOf<T>(), accountID, id);
    }

    // The client of record `id` whatever its account, or the no-rows error.
    Result<std::int64_t> clientOf(std::int64_t id) { return engine_.clientOf(specOf<T>(), id); }

    // The records of the filter in the kind's order, within `page`; fails as
    // a whole when a row cannot be read.
    Result<std::vector<Listed<T>>> list(const ListFilter& filter, const Page& page) {
        if constexpr (std::is_same_v<Listed<T>, AnswerWithDetails>) {
            return engine_.answerDetails(filter, page);
        } else {
            std::vector<T> records;
            const Err err = engine_.list(specOf<T>(), filter, page, [&](Row& row) {
                T rec;
                if (Err failed = readInto(row, rec)) return failed;
                records.push_back(std::move(rec));
                return Err();
            });
            if (err) return *err;
            return records;
        }
    }

private:
    static Value valueOf(const T& rec, const Column<T>& c) {
        return std::visit([&](auto field) { return toValue(rec.*field); }, c.field);
    }

    // Reads the columns in order, stopping at the first that fails. A flag
    // goes through an int, so that a NULL names the kind "int", and only a
    // stored 1 counts as set.
    static Err readInto(Row& row, T& rec) {
        int i = 0;
        for (const auto& c : Table<T>::kColumns) {
            Err err = std::visit(
                [&](auto field) -> Err {
                    if constexpr (std::is_same_v<decltype(field), bool T::*>) {
                        int flag = 0;
                        Err failed = row.read(i, flag);
                        rec.*field = flag == 1;
                        return failed;
                    } else {
                        return row.read(i, rec.*field);
                    }
                },
                c.field);
            if (err) return err;
            ++i;
        }
        return std::nullopt;
    }

    RecordEngine& engine_;
};

}  // namespace crm::db
