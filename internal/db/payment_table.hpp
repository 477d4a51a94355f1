#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/table.hpp"

namespace crm::db {

// A payment of a customer (table payments). ScheduleID is 0 when the
// payment belongs to no appointment; only a new payment names one, and an
// update keeps it. HasPaid is stored as 1 or 0 and reads true only for 1.
struct Payment {
    std::int64_t PaymentID = 0;
    std::int64_t ClientID = 0;
    std::int64_t CustomerID = 0;
    std::int64_t ScheduleID = 0;
    bool HasPaid = false;
    double Amount = 0;
    std::string PaymentDate;
    std::string PaymentMethod;
    std::int64_t CreatedAt = 0;
};

template <>
struct Table<Payment> {
    static constexpr std::string_view kName = "payments";
    static constexpr Scope kScope = Scope::Client;
    static constexpr std::array kFilters{Filter::Account, Filter::Client};
    static constexpr std::string_view kOrder = "created_at";
    static constexpr std::array<Column<Payment>, 9> kColumns{{
        {.name = "payment_id", .field = &Payment::PaymentID},
        {.name = "client_id",
         .field = &Payment::ClientID,
         .form = "client_id",
         .input = Input::Pick,
         .caption = "Client",
         .updatable = true,
         .listed = true},
        {.name = "customer_id",
         .field = &Payment::CustomerID,
         .form = "customer_id",
         .input = Input::Pick,
         .caption = "Customer",
         .updatable = true,
         .listed = true},
        {.name = "schedule_id", .field = &Payment::ScheduleID, .form = "schedule_id"},
        {.name = "has_paid",
         .field = &Payment::HasPaid,
         .form = "has_paid",
         .input = Input::Checkbox,
         .caption = "Paid",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "amount",
         .field = &Payment::Amount,
         .form = "amount",
         .input = Input::Amount,
         .caption = "Amount",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "payment_date",
         .field = &Payment::PaymentDate,
         .form = "payment_date",
         .input = Input::Date,
         .caption = "Date",
         .updatable = true,
         .listed = true},
        {.name = "payment_method",
         .field = &Payment::PaymentMethod,
         .form = "payment_method",
         .input = Input::Pick,
         .caption = "Method",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "created_at", .field = &Payment::CreatedAt},
    }};
};

}  // namespace crm::db
