#pragma once

#include "internal/db/record_store.hpp"
#include "internal/db/sqlite/crud.hpp"
#include "internal/db/sqlite/database.hpp"

namespace crm::db::sqlite {

// The records of kind T in the file. SQLite spells "no limit" as a negative
// one, so a page without a limit binds -1.
template <class T>
class Records final : public RecordStore<T> {
public:
    explicit Records(Database& db) : db_(db) {}

    Err create(T& rec) override { return Create(rec, db_); }
    Result<T> get(std::int64_t accountID, std::int64_t id) override {
        return GetByID<T>(db_, accountID, id);
    }
    Err update(std::int64_t accountID, std::int64_t id, const T& values) override {
        return UpdateByID(db_, accountID, id, values);
    }
    Err remove(std::int64_t accountID, std::int64_t id) override {
        return DeleteByID<T>(db_, accountID, id);
    }
    Err findInAccount(std::int64_t accountID, std::int64_t id) override {
        return FindInAccount<T>(db_, accountID, id);
    }
    Result<std::int64_t> clientOf(std::int64_t id) override { return ClientOf<T>(db_, id); }
    Result<std::vector<Listed<T>>> list(const ListFilter& filter, const Page& page) override {
        return List<T>(db_, filter, page.limit.value_or(-1), page.offset);
    }

private:
    Database& db_;
};

}  // namespace crm::db::sqlite
