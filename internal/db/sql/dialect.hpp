#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/db/page.hpp"
#include "internal/db/value.hpp"

namespace crm::db::sql {

// What the engines spell differently, so that each statement is written
// once. Every entry gives back SQL text made only of its arguments (column
// names and fixed fragments, never a value) and the engine's own words;
// paging alone also appends the values it binds. The flags name a plan
// that only one engine's indexes serve, measured on that engine.
class Dialect {
public:
    virtual ~Dialect() = default;

    // Parameter `n` (from 1), for a text that names a parameter more than
    // once: untyped, or typed where the engine cannot infer its type.
    virtual std::string arg(int n) const = 0;
    virtual std::string intArg(int n) const = 0;
    virtual std::string textArg(int n) const = 0;
    // Parameter `n` where the engine wants a 32-bit integer (a length).
    virtual std::string int32Arg(int n) const = 0;
    // The next `?` parameter, where the engine cannot infer an integer.
    virtual std::string_view intParam() const = 0;

    // `expr`, compared and sorted byte by byte whatever the locale.
    virtual std::string bytes(std::string_view expr) const = 0;
    // What follows an ascending (descending) order term so that NULL sorts
    // as the smallest value.
    virtual std::string_view nullsFirst() const = 0;
    virtual std::string_view descNullsLast() const = 0;

    // A condition as the integer 1 or 0.
    virtual std::string flag(std::string_view condition) const = 0;

    // Whether `column` holds a real date written YYYY-MM-DD; for NULL,
    // NULL (isDate) or false (isDateOrFalse).
    virtual std::string isDate(std::string_view column) const = 0;
    virtual std::string isDateOrFalse(std::string_view column) const = 0;

    // The day a payment counts on, as a page shows it ('' when none), given
    // the prefix of its table ("p.").
    virtual std::string paymentDay(std::string_view prefix) const = 0;
    // A money column as whole cents, rounded half away from zero; 0 for NULL.
    virtual std::string cents(std::string_view amount) const = 0;

    // Unix seconds as the UTC time YYYY-MM-DDTHH:MM:SSZ; '' for NULL.
    virtual std::string isoTime(std::string_view seconds) const = 0;
    // Unix seconds as the UTC day YYYY-MM-DD; NULL for NULL.
    virtual std::string utcDay(std::string_view seconds) const = 0;

    // Whether `column` is a date as a SQLite file's date() takes one back
    // unchanged (a month of 01 to 12, a day of 01 to 31 whatever the
    // month), which is how the reports count days.
    virtual std::string looseDate(std::string_view column) const = 0;
    // The day a payment counts on in a report (NULL when none), spelt as
    // the report's index spells it so that a period is read along it; given
    // the prefix of its table ("p.").
    virtual std::string reportDay(std::string_view prefix) const = 0;
    // The sum of an integer expression, as an integer.
    virtual std::string integerSum(std::string_view expr) const = 0;
    // The operator that holds when its two sides differ, NULL counting as a
    // value of its own.
    virtual std::string_view distinctFrom() const = 0;
    // Whether each customer's last appointment is read at the top of their
    // stretch of scheduling_customer_day, one short walk a customer, rather
    // than by grouping the account's appointments.
    virtual bool walksAppointmentsPerCustomer() const = 0;

    // Whether an INSERT or DELETE may end in RETURNING.
    virtual bool returning() const = 0;
    // What ends a SELECT that locks the rows it reads (of `table` when
    // given) until the unit commits; empty where a unit has the writes alone.
    virtual std::string lockRows(std::string_view table = {}) const = 0;
    // What ends a SELECT that keeps the rows it reads (of `table` when
    // given) from being deleted or locked as lockRows locks them until the
    // unit commits, while other units may keep them too: a write that
    // needs a row to stay (its owner) waits for one deleting it, and the
    // other way round. Empty where a unit has the writes alone.
    virtual std::string keepRows(std::string_view table = {}) const = 0;

    // Whether every parameter bound must be named in the statement's text
    // (the engine infers its type from there).
    virtual bool namesEveryBoundParameter() const = 0;
    // Whether a batch of an account's payments is bounded by each
    // business's next rows along its own index, before the batch sorts.
    virtual bool walksPaymentsPerClient() const = 0;

    // Whether each record table kept per client also keeps its account in
    // an owner column (account_id) whose index holds the account's rows in
    // list order, so that a list of the whole account walks it.
    virtual bool keepsOwners() const = 0;
    // Whether a list keeps a record to the account through the record's own
    // client only (the clients sub-select narrowed to the row's client_id),
    // looking that one client up for each row read instead of collecting
    // every client of the account first.
    virtual bool narrowsClientOfAccount() const = 0;
    // Whether a list breaks ties of its ordering column by the id, newest
    // first; without it the index gives that order itself.
    virtual bool breaksTiesByKey() const = 0;
    // Appends LIMIT and OFFSET for `page` to `sql`, their values to `values`.
    virtual void page(const Page& page, std::string& sql, std::vector<Value>& values) const = 0;

    // The column that keeps the order sessions were made in.
    virtual std::string_view sessionAge() const = 0;
    // The column that names a session's row.
    virtual std::string_view sessionKey() const = 0;
    // `deletion` made to give back how many rows it deleted: as the
    // statement's own count, or (with returning()) as one row.
    virtual std::string countDeleted(std::string_view deletion) const = 0;
};

}  // namespace crm::db::sql
