#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/table.hpp"

namespace crm::db {

// An answer given to a question (table answers). Its client is its
// question's, taken when it is created; an update writes only the question
// and the text. The list reads answers with their names (AnswerWithDetails).
struct Answer {
    std::int64_t AnswerID = 0;
    std::int64_t ClientID = 0;
    std::int64_t QuestionID = 0;
    std::string Answer;
    std::int64_t Timestamp = 0;
    std::string Status;
    std::int64_t CreatedAt = 0;
};

template <>
struct Table<Answer> {
    static constexpr std::string_view kName = "answers";
    static constexpr Scope kScope = Scope::Client;
    static constexpr std::array kFilters{Filter::Account};
    static constexpr std::string_view kOrder = "created_at";
    static constexpr std::array<Column<Answer>, 7> kColumns{{
        {.name = "answer_id", .field = &Answer::AnswerID},
        {.name = "client_id", .field = &Answer::ClientID},
        {.name = "question_id",
         .field = &Answer::QuestionID,
         .form = "question_id",
         .input = Input::Pick,
         .caption = "Question",
         .updatable = true,
         .listed = true,
         .shown = true},
        {.name = "answer",
         .field = &Answer::Answer,
         .form = "answer",
         .input = Input::Textarea,
         .caption = "Answer",
         .updatable = true,
         .listed = true,
         .shown = true,
         .bound = kLongText},
        {.name = "timestamp", .field = &Answer::Timestamp},
        {.name = "status", .field = &Answer::Status, .listed = true},
        {.name = "created_at", .field = &Answer::CreatedAt},
    }};
};

}  // namespace crm::db
