#pragma once

#include <string>
#include <vector>

#include "internal/db/page.hpp"
#include "internal/db/record_engine.hpp"
#include "internal/db/sql/dialect.hpp"
#include "internal/db/value.hpp"

// Statement texts built from a kind's column table, with `?` placeholders,
// for every engine.
namespace crm::db::sql {

// The statement texts of one column table, built once.
struct TableStatements {
    std::string select;  // SELECT <columns> FROM <table>
    // INSERT INTO <table> (<all but the id>) SELECT ?, ... WHERE <its owner
    // is there>: bound with the values, then the value at ownerValue again.
    std::string insert;
    std::size_t ownerValue = 0;  // among the inserted values: the client's, or a client's account
    std::string get;             // select, kept to one record of the account
    std::string update;          // UPDATE <table> SET <updatable> = ?, ..., kept likewise
    std::string remove;          // DELETE FROM <table>, kept likewise
    std::string find;            // SELECT <id> FROM <table>, kept likewise
    std::string clientOf;        // SELECT client_id FROM <table> WHERE <id> = ?
    std::string scope;           // the condition that keeps a row to the account, one placeholder
};

// The statements of `table`: "... WHERE <id> = ? AND <scope>" keeps a
// statement to one record of the account, bound with the id, then the
// account. A column that reads NULL as empty is selected through COALESCE.
// The insert stores nothing unless the record's client and that client's
// account (for a client, its account) are there when it runs, the dialect's
// keepRows keeping them there until it commits; it ends in RETURNING the id
// where the dialect has it.
TableStatements statementsFor(const TableSpec& table, const Dialect& dialect);

// The list statement of `table` under the filters of `filter` that apply,
// in the table's order, within `page`; `values` receives what to bind, in
// order.
std::string listStatement(const TableSpec& table, const TableStatements& statements,
                          const ListFilter& filter, const Page& page, const Dialect& dialect,
                          std::vector<Value>& values);

// The statement of the account's answers (of one question when the filter
// names one) with the names of their question, its customer and its client,
// newest first, within `page`; `values` receives what to bind, in order.
std::string answerDetailsStatement(const ListFilter& filter, const Page& page,
                                   const Dialect& dialect, std::vector<Value>& values);

}  // namespace crm::db::sql
