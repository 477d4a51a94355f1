#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/table.hpp"

namespace crm::db {

// An appointment of a customer for a service (table scheduling). Dates are
// the text as typed: the list compares them byte by byte, so an empty one
// sorts last.
struct Schedule {
    std::int64_t ScheduleID = 0;
    std::int64_t ClientID = 0;
    std::int64_t CustomerID = 0;
    std::int64_t ServiceID = 0;
    std::string PlanDate;
    std::string Time;
    std::string Status;
    std::int64_t CreatedAt = 0;
};

template <>
struct Table<Schedule> {
    static constexpr std::string_view kName = "scheduling";
    static constexpr Scope kScope = Scope::Client;
    static constexpr std::array kFilters{Filter::Account, Filter::Client, Filter::Customer};
    static constexpr std::string_view kOrder = "plan_date";
    static constexpr std::array<Column<Schedule>, 8> kColumns{{
        {.name = "schedule_id", .field = &Schedule::ScheduleID},
        {.name = "client_id",
         .field = &Schedule::ClientID,
         .form = "client_id",
         .input = Input::Pick,
         .caption = "Client",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "customer_id",
         .field = &Schedule::CustomerID,
         .form = "customer_id",
         .input = Input::Pick,
         .caption = "Customer",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "service_id",
         .field = &Schedule::ServiceID,
         .form = "service_id",
         .input = Input::Pick,
         .caption = "Service",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "plan_date",
         .field = &Schedule::PlanDate,
         .form = "plan_date",
         .input = Input::Date,
         .caption = "Date",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "time",
         .field = &Schedule::Time,
         .form = "time",
         .input = Input::Time,
         .caption = "Time",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "status",
         .field = &Schedule::Status,
         .form = "status",
         .input = Input::Pick,
         .caption = "Status",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "created_at", .field = &Schedule::CreatedAt},
    }};
};

}  // namespace crm::db
