#include "internal/db/sql/record_statements.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace crm::db::sql {
namespace {

constexpr std::string_view kOwnAccount = "account_id = ?";
constexpr std::string_view kClientOfAccount =
    "client_id IN (SELECT client_id FROM clients WHERE account_id = ?)";

std::string oneInAccount(std::string_view head, const TableSpec& table, std::string_view scope) {
    std::string sql(head);
    sql += " WHERE ";
    sql += table.columns[0].name;
    sql += " = ? AND ";
    sql += scope;
    return sql;
}

}  // namespace

TableStatements statementsFor(const TableSpec& table, const Dialect& dialect) {
    TableStatements s;
    s.scope = table.scope == Scope::Account ? kOwnAccount : kClientOfAccount;
    const std::string name(table.table);
    const std::string key(table.columns[0].name);

    std::string columns;
    std::string inserted;
    std::string placeholders;
    std::string set;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnSpec& c = table.columns[i];
        if (i > 0) columns += ", ";
        if (c.nullAsEmpty) {
            columns += "COALESCE(" + std::string(c.name) + ",'')";
        } else {
            columns += c.name;
        }
        if (i > 0) {
            if (i > 1) {
                inserted += ", ";
                placeholders += ", ";
            }
            inserted += c.name;
            placeholders += "?";
        }
        if (c.updatable) {
            if (!set.empty()) set += ", ";
            set += std::string(c.name) + " = ?";
        }
    }
    s.select = "SELECT " + columns + " FROM " + name;
    // Checked by the insert itself, in the same unit: a client's deletion
    // or an account's closing that commits first leaves it nothing to
    // insert, one that commits after it finds the row to delete.
    const bool ofAccount = table.scope == Scope::Account;
    const std::string_view owner = ofAccount ? "account_id" : "client_id";
    for (std::size_t i = 1; i < table.columns.size(); ++i) {
        if (table.columns[i].name == owner) s.ownerValue = i - 1;
    }
    const std::string present =
        ofAccount ? "SELECT 1 FROM accounts a WHERE a.account_id = ?"
                  : "SELECT 1 FROM clients c JOIN accounts a ON a.account_id = c.account_id "
                    "WHERE c.client_id = ?";
    s.insert = "INSERT INTO " + name + " (" + inserted + ") SELECT " + placeholders +
               " WHERE EXISTS (" + present + dialect.keepRows() + ")";
    if (dialect.returning()) s.insert += " RETURNING " + key;
    s.get = oneInAccount(s.select, table, s.scope);
    s.update = oneInAccount("UPDATE " + name + " SET " + set, table, s.scope);
    s.remove = oneInAccount("DELETE FROM " + name, table, s.scope);
    s.find = oneInAccount("SELECT " + key + " FROM " + name, table, s.scope);
    s.clientOf = "SELECT client_id FROM " + name + " WHERE " + key + " = ?";
    return s;
}

namespace {

// The list statement under the filters that apply, without its ordering
// and paging, `accountCondition` (one placeholder) keeping rows to the
// account.
std::string filtered(const TableSpec& table, const TableStatements& statements,
                     const ListFilter& filter, std::vector<Value>& values,
                     std::string_view accountCondition) {
    std::string sql = statements.select;
    std::string_view join = " WHERE ";
    for (const Filter f : table.filters) {
        std::int64_t value = 0;
        std::string_view condition;
        switch (f) {
            case Filter::Account:
                value = filter.accountID;
                condition = accountCondition;
                break;
            case Filter::Client:
                value = filter.clientID;
                condition = "client_id = ?";
                break;
            case Filter::Customer:
                value = filter.customerID;
                condition = "customer_id = ?";
                break;
        }
        if (value <= 0) continue;
        sql += join;
        sql += condition;
        join = " AND ";
        values.emplace_back(value);
    }
    return sql;
}

// A list's account condition: the client's sub-select, narrowed to the row's
// own client so that the engine looks that one client up for each row it
// reads instead of first collecting every client of the account.
std::string clientOfAccountFor(std::string_view table) {
    return "client_id IN (SELECT client_id FROM clients WHERE account_id = ? AND client_id = " +
           std::string(table) + ".client_id)";
}

// The list statement without its ordering and paging. When only the account
// applies, an owner column kept on each record table holds the page in order
// in its index, each row's client then checked by its key as the index
// hands it over; a client's or customer's list keeps the index of that
// narrower scope. An answer's owner is its question's client's account, not
// its own client's, so the answers keep the statement that joins it.
std::string unordered(const TableSpec& table, const TableStatements& statements,
                      const ListFilter& filter, const Dialect& d, std::vector<Value>& values) {
    if (table.scope != Scope::Client) {
        return filtered(table, statements, filter, values, statements.scope);
    }
    bool narrower = false;
    for (const Filter f : table.filters) {
        narrower |= (f == Filter::Client && filter.clientID > 0) ||
                    (f == Filter::Customer && filter.customerID > 0);
    }
    if (d.keepsOwners() && filter.accountID > 0 && !narrower && table.table != "answers") {
        values.emplace_back(filter.accountID);
        values.emplace_back(filter.accountID);
        return statements.select + " WHERE account_id = ? AND " + clientOfAccountFor(table.table);
    }
    const std::string scope =
        d.narrowsClientOfAccount() ? clientOfAccountFor(table.table) : statements.scope;
    return filtered(table, statements, filter, values, scope);
}

// Every created_at is NOT NULL, so its descending order needs no NULLS LAST:
// spelt without it, the order is the one a list index gives read backwards,
// and a page is read from the index instead of sorting every row of the
// account. Other ordering columns may be NULL and sort those last.
std::string_view descending(std::string_view order, const Dialect& d) {
    return order.ends_with("created_at") ? " DESC" : d.descNullsLast();
}

// " ORDER BY <order> DESC[, <key> DESC]", then the page.
void orderAndPage(std::string& sql, std::string_view order, std::string_view key, const Page& page,
                  const Dialect& d, std::vector<Value>& values) {
    sql += " ORDER BY ";
    sql += order;
    sql += descending(order, d);
    if (d.breaksTiesByKey()) {
        sql += ", ";
        sql += key;
        sql += " DESC";
    }
    d.page(page, sql, values);
}

// The account is reached through the answer's question, so the client joined
// is the question's and not the one in the answer's own client_id.
constexpr std::string_view kAnswerDetails =
    "\n\t\tSELECT"
    "\n\t\t\ta.answer_id, a.client_id, a.question_id, a.answer, a.timestamp, a.status, "
    "a.created_at,"
    "\n\t\t\tc.name as client_name,"
    "\n\t\t\tcu.name as customer_name,"
    "\n\t\t\tq.question as question_text"
    "\n\t\tFROM answers a"
    "\n\t\tJOIN questions q ON a.question_id = q.question_id"
    "\n\t\tJOIN customers cu ON q.customer_id = cu.customer_id"
    "\n\t\tJOIN clients c ON q.client_id = c.client_id"
    "\n\t\tWHERE ";

}  // namespace

std::string listStatement(const TableSpec& table, const TableStatements& statements,
                          const ListFilter& filter, const Page& page, const Dialect& dialect,
                          std::vector<Value>& values) {
    std::string sql = unordered(table, statements, filter, dialect, values);
    orderAndPage(sql, table.order, table.columns[0].name, page, dialect, values);
    return sql;
}

// The account's answers, newest first, read from the answers' owner index
// where there is one: the engine walks the account's entries in order and
// stops once the page is full, rather than join every answer of the account
// and sort them. The joins and the client's account stay as conditions, so
// a row listed is one the statement without the owner lists.
std::string answerDetailsStatement(const ListFilter& filter, const Page& page,
                                   const Dialect& dialect, std::vector<Value>& values) {
    std::string sql(kAnswerDetails);
    if (dialect.keepsOwners() && filter.questionID <= 0) {
        sql += "a.account_id = ? AND ";
        values.emplace_back(filter.accountID);
    }
    sql += "c.account_id = ?";
    values.emplace_back(filter.accountID);
    if (filter.questionID > 0) {
        sql += " AND a.question_id = ?";
        values.emplace_back(filter.questionID);
    }
    orderAndPage(sql, "a.created_at", "a.answer_id", page, dialect, values);
    return sql;
}

}  // namespace crm::db::sql
