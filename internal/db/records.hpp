#pragma once

#include <cstdint>
#include <string>

namespace crm::db {

// Field names mirror the column names in upper camel case so that pages and
// queries can be read side by side. Every CreatedAt and Timestamp is whole
// seconds since the Unix epoch (UTC), filled by the caller.

// A business run by an account (table clients).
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

// A customer of a client (table customers).
struct Customer {
    std::int64_t CustomerID = 0;
    std::int64_t ClientID = 0;
    std::string Name;
    std::string Phone;
    std::string BirthDate;
    std::string Instagram;
    std::int64_t CreatedAt = 0;
};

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

// An appointment of a customer for a service (table scheduling).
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

// A payment of a customer (table payments). ScheduleID is 0 when the payment
// belongs to no appointment.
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

// A question asked by a customer (table questions).
struct Question {
    std::int64_t QuestionID = 0;
    std::int64_t ClientID = 0;
    std::int64_t CustomerID = 0;
    std::string Question;
    std::int64_t Timestamp = 0;
    std::string Status;
    std::int64_t CreatedAt = 0;
};

// An answer given to a question (table answers).
struct Answer {
    std::int64_t AnswerID = 0;
    std::int64_t ClientID = 0;
    std::int64_t QuestionID = 0;
    std::string Answer;
    std::int64_t Timestamp = 0;
    std::string Status;
    std::int64_t CreatedAt = 0;
};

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
