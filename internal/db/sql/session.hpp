#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"
#include "internal/db/sql/dialect.hpp"
#include "internal/db/sql/rows.hpp"
#include "internal/db/value.hpp"

namespace crm::db::sql {

// Where statements run on any engine: a store's pool, each statement by
// itself, or one unit of writes, each statement inside it. Texts are written
// with `?` placeholders or the dialect's numbered ones; every value is bound.
class Session {
public:
    explicit Session(const Dialect& dialect) : dialect_(dialect) {}
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // How the engine spells what engines spell differently.
    const Dialect& dialect() const { return dialect_; }

    // Starts a query; its rows are read through the result.
    Rows query(std::string_view sql, std::span<const Value> args) { return runQuery(sql, args); }
    template <class... A>
    Rows query(std::string_view sql, const A&... args) {
        const std::array<Value, sizeof...(A)> values{toValue(args)...};
        return runQuery(sql, values);
    }

    // The first row of a query, its columns read as the given types; no row
    // gives the no-rows error.
    template <class... F, class... A>
    Result<std::tuple<F...>> queryRow(std::string_view sql, const A&... args) {
        return readFirstRow<F...>(query(sql, args...));
    }

    // Runs a statement to its end; returns how many rows it changed.
    Result<std::int64_t> exec(std::string_view sql, std::span<const Value> args) {
        return runExec(sql, args);
    }
    template <class... A>
    Result<std::int64_t> exec(std::string_view sql, const A&... args) {
        const std::array<Value, sizeof...(A)> values{toValue(args)...};
        return runExec(sql, values);
    }

    // Runs an INSERT of one row; returns the new row's id. Where the
    // dialect has RETURNING, the text ends in RETURNING the id column.
    Result<std::int64_t> insert(std::string_view sql, std::span<const Value> args) {
        return runInsert(sql, args);
    }

protected:
    virtual Rows runQuery(std::string_view sql, std::span<const Value> args) = 0;
    virtual Result<std::int64_t> runExec(std::string_view sql, std::span<const Value> args) = 0;
    // The id the one row of RETURNING gives back; an engine without it
    // gives its own last inserted id.
    virtual Result<std::int64_t> runInsert(std::string_view sql, std::span<const Value> args) {
        auto row = readFirstRow<std::int64_t>(runQuery(sql, args));
        if (!row) return std::move(row).error();
        return std::get<0>(*row);
    }

private:
    const Dialect& dialect_;
};

// The statements of one unit of writes, given the unit's session.
using WriteWork = std::function<Err(Session&)>;

// A store's database on any engine: statements run by themselves, and
// units of writes.
class Database : public Session {
public:
    using Session::Session;

    // Runs `work` as one unit of writes: all of its statements take effect
    // or none. Fails with the work's first error or the commit's, and at
    // once inside a read scope.
    virtual Err write(const WriteWork& work) = 0;

    // After writes that removed or overwrote personal data: removes the
    // old copies of the rows they changed from the engine's files where the
    // engine lets a client do so, and reports itself what it could not do.
    // Nothing where the engine keeps them to itself until it reclaims them.
    virtual void scrub() {}
};

}  // namespace crm::db::sql
