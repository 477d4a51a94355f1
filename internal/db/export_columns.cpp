#include <array>

#include "internal/db/export_store.hpp"

namespace crm::db {
namespace {

using enum ColumnType;

constexpr std::array<ExportColumn, 7> kClients{{
    {"client_id", Integer},
    {"name", Text},
    {"phone", Text},
    {"email", Text},
    {"address", Text},
    {"notes", Text},
    {"created_at", Text},
}};
constexpr std::array<ExportColumn, 8> kCustomers{{
    {"customer_id", Integer},
    {"client_id", Integer},
    {"client", Text},
    {"name", Text},
    {"phone", Text},
    {"birth_date", Text},
    {"instagram", Text},
    {"created_at", Text},
}};
constexpr std::array<ExportColumn, 8> kServices{{
    {"service_id", Integer},
    {"client_id", Integer},
    {"client", Text},
    {"name", Text},
    {"price", Cents},
    {"description", Text},
    {"duration", Text},
    {"created_at", Text},
}};
constexpr std::array<ExportColumn, 11> kScheduling{{
    {"schedule_id", Integer},
    {"client_id", Integer},
    {"client", Text},
    {"customer_id", Integer},
    {"customer", Text},
    {"service_id", Integer},
    {"service", Text},
    {"plan_date", Text},
    {"time", Text},
    {"status", Text},
    {"created_at", Text},
}};
constexpr std::array<ExportColumn, 11> kPayments{{
    {"payment_id", Integer},
    {"client_id", Integer},
    {"client", Text},
    {"customer_id", Integer},
    {"customer", Text},
    {"schedule_id", Integer},
    {"has_paid", Flag},
    {"amount", Cents},
    {"payment_date", Text},
    {"payment_method", Text},
    {"created_at", Text},
}};
constexpr std::array<ExportColumn, 9> kQuestions{{
    {"question_id", Integer},
    {"client_id", Integer},
    {"client", Text},
    {"customer_id", Integer},
    {"customer", Text},
    {"question", Text},
    {"timestamp", Text},
    {"status", Text},
    {"created_at", Text},
}};
constexpr std::array<ExportColumn, 11> kAnswers{{
    {"answer_id", Integer},
    {"client_id", Integer},
    {"client", Text},
    {"question_id", Integer},
    {"question", Text},
    {"customer_id", Integer},
    {"customer", Text},
    {"answer", Text},
    {"timestamp", Text},
    {"status", Text},
    {"created_at", Text},
}};

struct Named {
    std::string_view name;
    ExportKind kind;
};
constexpr std::array<Named, 7> kNames{{
    {"clients", ExportKind::Clients},
    {"customers", ExportKind::Customers},
    {"services", ExportKind::Services},
    {"scheduling", ExportKind::Scheduling},
    {"payments", ExportKind::Payments},
    {"questions", ExportKind::Questions},
    {"answers", ExportKind::Answers},
}};

}  // namespace

std::span<const ExportColumn> exportColumns(ExportKind kind) {
    switch (kind) {
        case ExportKind::Clients:
            return kClients;
        case ExportKind::Customers:
            return kCustomers;
        case ExportKind::Services:
            return kServices;
        case ExportKind::Scheduling:
            return kScheduling;
        case ExportKind::Payments:
            return kPayments;
        case ExportKind::Questions:
            return kQuestions;
        case ExportKind::Answers:
            return kAnswers;
    }
    return {};
}

std::optional<ExportKind> exportKindNamed(std::string_view name) {
    for (const Named& n : kNames) {
        if (n.name == name) return n.kind;
    }
    return std::nullopt;
}

std::string_view exportKindName(ExportKind kind) {
    for (const Named& n : kNames) {
        if (n.kind == kind) return n.name;
    }
    return {};
}

}  // namespace crm::db
