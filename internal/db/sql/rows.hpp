#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"
#include "internal/db/row.hpp"

namespace crm::db::sql {

// Reads the current row's leading columns, in order, into `fields` through
// `rows.readAt(column, field)`; stops at the first column that fails.
template <class R, class... F>
Err scanColumns(R& rows, F&... fields) {
    Err err;
    int i = 0;
    const auto read = [&](auto& field) {
        if (Err failed = rows.readAt(i++, field)) {
            err = std::move(failed);
            return false;
        }
        return true;
    };
    (read(fields) && ...);
    return err;
}

// What an engine reads a query's rows through: its current row is read as
// a Row, column by column.
class Cursor : public Row {
public:
    virtual ~Cursor() = default;

    // Steps to the next row; false after the last or on failure (see err()).
    virtual bool next() = 0;

    // The failure that ended stepping, if any.
    virtual Err err() const = 0;
};

// A cursor over an engine's own result set `R`: one with next(), readAt()
// for each field kind and, when stepping can fail, err().
template <class R>
class CursorOver final : public Cursor {
public:
    explicit CursorOver(R rows) : rows_(std::move(rows)) {}

    bool next() override { return rows_.next(); }
    Err read(int column, std::int64_t& out) override { return rows_.readAt(column, out); }
    Err read(int column, int& out) override { return rows_.readAt(column, out); }
    Err read(int column, double& out) override { return rows_.readAt(column, out); }
    Err read(int column, std::string& out) override { return rows_.readAt(column, out); }
    Err err() const override {
        if constexpr (requires { rows_.err(); }) {
            return rows_.err();
        } else {
            return std::nullopt;  // every row was received before the first was read
        }
    }

private:
    R rows_;
};

// The rows of a query on any engine, or the error that kept it from
// running; whatever the cursor holds (a connection, a turn at the writes)
// is given back when the rows are destroyed.
class Rows {
public:
    explicit Rows(std::unique_ptr<Cursor> cursor) : cursor_(std::move(cursor)) {}
    explicit Rows(Error err) : err_(std::move(err)) {}

    // Steps to the next row; false at the end or on failure (see err()).
    bool next() { return cursor_ && cursor_->next(); }

    // Reads the current row's leading columns, in order, into `fields`;
    // stops at the first column that fails.
    template <class... F>
    Err scan(F&... fields) {
        return scanColumns(*this, fields...);
    }

    // Reads column `i` of the current row into `field`.
    template <class F>
    Err readAt(int i, F& field) {
        return cursor_->read(i, field);
    }

    // The current row, once next() has given one.
    Row& row() { return *cursor_; }

    // The failure that kept the query from running or ended stepping.
    Err err() const { return cursor_ ? cursor_->err() : err_; }

private:
    std::unique_ptr<Cursor> cursor_;
    Err err_;
};

// The leading columns of the first row of `rows` (these or an engine's own,
// with next(), readAt() and, when stepping can fail, err()), read as the
// given types; no row gives the no-rows error.
template <class... F, class R>
Result<std::tuple<F...>> readFirstRow(R rows) {
    if (!rows.next()) {
        if constexpr (requires { rows.err(); }) {
            if (Err err = rows.err()) return std::move(*err);
        }
        return noRowsError();
    }
    std::tuple<F...> row;
    if (Err err = std::apply([&](F&... fields) { return scanColumns(rows, fields...); }, row)) {
        return std::move(*err);
    }
    return row;
}

// Reads every row of `rows` as the types F... and hands each to `add`; the
// query's error or the first row that does not read stops it.
template <class... F, class Add>
Err eachRow(Rows rows, Add add) {
    while (rows.next()) {
        std::tuple<F...> row;
        if (Err err = std::apply([&](F&... fields) { return rows.scan(fields...); }, row)) {
            return err;
        }
        std::apply(add, std::move(row));
    }
    return rows.err();
}

}  // namespace crm::db::sql
