#pragma once

#include <cstdint>
#include <string>

#include "internal/db/answer_table.hpp"
#include "internal/db/client_table.hpp"
#include "internal/db/customer_table.hpp"
#include "internal/db/payment_table.hpp"
#include "internal/db/question_table.hpp"
#include "internal/db/schedule_table.hpp"
#include "internal/db/service_table.hpp"

// Field names mirror the column names in upper camel case so that pages and
// queries can be read side by side. Every CreatedAt and Timestamp is whole
// seconds since the Unix epoch (UTC), filled by the caller. Each kind states
// its record and its column table in its own file.
namespace crm::db {

// An answer as the answers list shows it: the names come from the answer's
// question, its customer and its client, and are never stored.
struct AnswerWithDetails {
    std::int64_t AnswerID = 0;
    std::int64_t ClientID = 0;
    std::int64_t QuestionID = 0;
    std::string Answer;
    std::int64_t Timestamp = 0;
    std::string Status;
    std::int64_t CreatedAt = 0;
    std::string ClientName;
    std::string CustomerName;
    std::string QuestionText;
};

}  // namespace crm::db
