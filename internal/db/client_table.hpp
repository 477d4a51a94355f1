#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/table.hpp"

namespace crm::db {

// A business run by an account (table clients). Sign-up leaves the four
// optional texts NULL; they read as empty texts.
struct Client {
    std::int64_t ClientID = 0;
    std::int64_t AccountID = 0;
    std::string Name;
    std::string Phone;
    std::string Email;
    std::string Address;
    std::string Notes;
    std::int64_t CreatedAt = 0;
};

template <>
struct Table<Client> {
    static constexpr std::string_view kName = "clients";
    static constexpr Scope kScope = Scope::Account;
    static constexpr std::array kFilters{Filter::Account};
    static constexpr std::string_view kOrder = "created_at";
    static constexpr std::array<Column<Client>, 8> kColumns{{
        {.name = "client_id", .field = &Client::ClientID, .caption = "Client ID", .shown = true},
        {.name = "account_id", .field = &Client::AccountID},
        {.name = "name",
         .field = &Client::Name,
         .form = "name",
         .input = Input::Text,
         .caption = "Name",
         .updatable = true,
         .listed = true},
        {.name = "phone",
         .field = &Client::Phone,
         .form = "phone",
         .input = Input::Tel,
         .caption = "Phone",
         .updatable = true,
         .listed = true,
         .shown = true,
         .nullAsEmpty = true},
        {.name = "email",
         .field = &Client::Email,
         .form = "email",
         .input = Input::Email,
         .caption = "Email",
         .updatable = true,
         .listed = true,
         .shown = true,
         .nullAsEmpty = true},
        {.name = "address",
         .field = &Client::Address,
         .form = "address",
         .input = Input::Text,
         .caption = "Address",
         .updatable = true,
         .shown = true,
         .nullAsEmpty = true},
        {.name = "notes",
         .field = &Client::Notes,
         .form = "notes",
         .input = Input::Textarea,
         .caption = "Notes",
         .updatable = true,
         .shown = true,
         .bound = kLongText,
         .nullAsEmpty = true},
        {.name = "created_at", .field = &Client::CreatedAt},
    }};
};

}  // namespace crm::db
