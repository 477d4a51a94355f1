#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/table.hpp"

namespace crm::db {

// A customer of a client (table customers). A NULL in phone, birth_date or
// instagram fails the read of the row.
struct Customer {
    std::int64_t CustomerID = 0;
    std::int64_t ClientID = 0;
    std::string Name;
    std::string Phone;
    std::string BirthDate;
    std::string Instagram;
    std::int64_t CreatedAt = 0;
};

template <>
struct Table<Customer> {
    static constexpr std::string_view kName = "customers";
    static constexpr Scope kScope = Scope::Client;
    static constexpr std::array kFilters{Filter::Client, Filter::Account};
    static constexpr std::string_view kOrder = "created_at";
    static constexpr std::array<Column<Customer>, 7> kColumns{{
        {.name = "customer_id", .field = &Customer::CustomerID},
        {.name = "client_id",
         .field = &Customer::ClientID,
         .form = "client_id",
         .input = Input::Pick,
         .caption = "Client",
         .updatable = true},
        {.name = "name",
         .field = &Customer::Name,
         .form = "name",
         .input = Input::Text,
         .caption = "Name",
         .updatable = true,
         .listed = true},
        {.name = "phone",
         .field = &Customer::Phone,
         .form = "phone",
         .input = Input::Tel,
         .caption = "Phone",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "birth_date",
         .field = &Customer::BirthDate,
         .form = "birth_date",
         .input = Input::Date,
         .caption = "Birth Date",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "instagram",
         .field = &Customer::Instagram,
         .form = "instagram",
         .input = Input::Text,
         .caption = "Instagram",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "created_at", .field = &Customer::CreatedAt},
    }};
};

}  // namespace crm::db
