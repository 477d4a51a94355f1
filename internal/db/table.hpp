#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// A record kind's column table: each column once, with the form field that
// fills it and how pages offer it. Storage builds its statements, bindings
// and row reading from it, pages their form reading and field bounds.
namespace crm::db {

// The record field a column holds.
template <class T>
using MemberField = std::variant<std::int64_t T::*, double T::*, std::string T::*, bool T::*>;

// How the forms offer a column.
enum class Input {
    None,      // no form carries it
    Text,      // <input type="text">
    Tel,       // <input type="tel">
    Email,     // <input type="email">
    Date,      // <input type="date">
    Time,      // <input type="time">
    Amount,    // <input type="number" step="0.01">
    Textarea,  // <textarea>
    Checkbox,  // a box that counts as ticked for "on"
    Pick,      // a select of related records or of fixed options
};

// The longest value of a form field, in bytes: free text, and anything else.
inline constexpr std::size_t kLongText = 32 * 1024;
inline constexpr std::size_t kShortText = 4 * 1024;

template <class T>
struct Column {
    std::string_view name;           // the column
    MemberField<T> field;            // the record's field
    std::string_view form = "";      // the form field that fills it; "" for none
    Input input = Input::None;       // how the forms offer it
    std::string_view caption = "";   // its name on the pages
    bool updatable = false;          // an update writes it
    bool listed = false;             // a cell of the list's rows
    bool shown = false;              // a line of the detail page
    std::size_t bound = kShortText;  // the longest form value accepted
    bool nullAsEmpty = false;        // a NULL reads as an empty text
};

// How a record is kept to its account: by its own account_id (clients) or
// through its client.
enum class Scope { Account, Client };

// A condition of a list, applied when its value is greater than 0.
enum class Filter { Account, Client, Customer };

// The engine's view of a column table, free of the record type.
struct ColumnSpec {
    std::string_view name;
    bool updatable = false;
    bool nullAsEmpty = false;
};

struct TableSpec {
    std::string_view table;
    Scope scope = Scope::Client;
    std::span<const ColumnSpec> columns;  // the id first
    std::span<const Filter> filters;      // the list's conditions, in order
    std::string_view order;               // the list's ordering column, greatest first
};

// Each kind states its table by specialising this (see client_table.hpp):
//   static constexpr std::string_view kName, kOrder;
//   static constexpr Scope kScope;
//   static constexpr std::array<Filter, N> kFilters;
//   static constexpr std::array<Column<T>, M> kColumns;  // the id first
template <class T>
struct Table;

// The engine's view of kind T's table.
template <class T>
const TableSpec& specOf() {
    static constexpr auto kColumns = [] {
        std::array<ColumnSpec, Table<T>::kColumns.size()> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto& c = Table<T>::kColumns[i];
            out[i] = {c.name, c.updatable, c.nullAsEmpty};
        }
        return out;
    }();
    static constexpr TableSpec kSpec{Table<T>::kName, Table<T>::kScope, kColumns,
                                     Table<T>::kFilters, Table<T>::kOrder};
    return kSpec;
}

// The id field of kind T: its first column's.
template <class T>
constexpr std::int64_t T::*idField() {
    return std::get<std::int64_t T::*>(Table<T>::kColumns[0].field);
}

}  // namespace crm::db
