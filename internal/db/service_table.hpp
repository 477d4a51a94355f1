#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/table.hpp"

namespace crm::db {

// A service a client offers (table services).
struct Service {
    std::int64_t ServiceID = 0;
    std::int64_t ClientID = 0;
    std::string Name;
    double Price = 0;
    std::string Description;
    std::string Duration;
    std::int64_t CreatedAt = 0;
};

template <>
struct Table<Service> {
    static constexpr std::string_view kName = "services";
    static constexpr Scope kScope = Scope::Client;
    static constexpr std::array kFilters{Filter::Client, Filter::Account};
    static constexpr std::string_view kOrder = "created_at";
    static constexpr std::array<Column<Service>, 7> kColumns{{
        {.name = "service_id", .field = &Service::ServiceID},
        {.name = "client_id",
         .field = &Service::ClientID,
         .form = "client_id",
         .input = Input::Pick,
         .caption = "Client",
         .updatable = true},
        {.name = "name",
         .field = &Service::Name,
         .form = "name",
         .input = Input::Text,
         .caption = "Name",
         .updatable = true,
         .listed = true},
        {.name = "price",
         .field = &Service::Price,
         .form = "price",
         .input = Input::Amount,
         .caption = "Price",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "description",
         .field = &Service::Description,
         .form = "description",
         .input = Input::Textarea,
         .caption = "Description",
         .updatable = true,
         .shown = true,
         .bound = kLongText},
        {.name = "duration",
         .field = &Service::Duration,
         .form = "duration",
         .input = Input::Text,
         .caption = "Duration",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "created_at", .field = &Service::CreatedAt},
    }};
};

}  // namespace crm::db
