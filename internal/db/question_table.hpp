#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/table.hpp"

namespace crm::db {

// A question asked by a customer (table questions). Its timestamp is
// stored by the create only.
struct Question {
    std::int64_t QuestionID = 0;
    std::int64_t ClientID = 0;
    std::int64_t CustomerID = 0;
    std::string Question;
    std::int64_t Timestamp = 0;
    std::string Status;
    std::int64_t CreatedAt = 0;
};

template <>
struct Table<Question> {
    static constexpr std::string_view kName = "questions";
    static constexpr Scope kScope = Scope::Client;
    static constexpr std::array kFilters{Filter::Account, Filter::Client};
    static constexpr std::string_view kOrder = "created_at";
    static constexpr std::array<Column<Question>, 7> kColumns{{
        {.name = "question_id", .field = &Question::QuestionID},
        {.name = "client_id",
         .field = &Question::ClientID,
         .form = "client_id",
         .input = Input::Pick,
         .caption = "Client",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "customer_id",
         .field = &Question::CustomerID,
         .form = "customer_id",
         .input = Input::Pick,
         .caption = "Customer",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "question",
         .field = &Question::Question,
         .form = "question",
         .input = Input::Textarea,
         .caption = "Question",
         .updatable = true,
         .listed = true,
         .shown = true,
         .bound = kLongText},
        {.name = "timestamp", .field = &Question::Timestamp},
        {.name = "status",
         .field = &Question::Status,
         .form = "status",
         .input = Input::Pick,
         .caption = "Status",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "created_at", .field = &Question::CreatedAt},
    }};
};

}  // namespace crm::db
