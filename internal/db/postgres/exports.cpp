#include "internal/db/postgres/exports.hpp"

#include <array>
#include <tuple>

namespace crm::db::postgres {
namespace {

// The statements take the same parameters: $1 the account, $2 the last id of
// the batch before, $3 the batch's size, then the filters its kind has, each
// off at 0 or less: $4 the client, $5 the customer, $6 the question. Every
// parameter bound has to be named, so a kind binds only the leading ones it
// uses. NULL texts and ids read as empty and 0, as the list pages show them.
#define CRM_ISO_TIME(column) "COALESCE(crm_utc_time(" column "), '')"
#define CRM_CENTS(column) "crm_cents(" column ")"

constexpr std::string_view kClientsSql =
    "SELECT cl.client_id, COALESCE(cl.name, ''), COALESCE(cl.phone, ''), COALESCE(cl.email, ''), "
    "COALESCE(cl.address, ''), COALESCE(cl.notes, ''), " CRM_ISO_TIME("cl.created_at")
    " FROM clients cl WHERE cl.account_id = $1 "
    "AND ($4::bigint <= 0 OR cl.client_id = $4::bigint) "
    "AND cl.client_id > $2::bigint "
    "ORDER BY cl.client_id LIMIT $3::bigint";

constexpr std::string_view kCustomersSql =
    "SELECT cu.customer_id, cu.client_id, COALESCE(cl.name, ''), COALESCE(cu.name, ''), "
    "COALESCE(cu.phone, ''), COALESCE(cu.birth_date, ''), COALESCE(cu.instagram, ''), "
    CRM_ISO_TIME("cu.created_at")
    " FROM customers cu JOIN clients cl ON cl.client_id = cu.client_id "
    "WHERE cl.account_id = $1 AND ($4::bigint <= 0 OR cu.client_id = $4::bigint) "
    "AND ($5::bigint <= 0 OR cu.customer_id = $5::bigint) AND cu.customer_id > $2::bigint "
    "ORDER BY cu.customer_id LIMIT $3::bigint";

constexpr std::string_view kServicesSql =
    "SELECT sv.service_id, sv.client_id, COALESCE(cl.name, ''), COALESCE(sv.name, ''), "
    CRM_CENTS("sv.price") ", COALESCE(sv.description, ''), COALESCE(sv.duration, ''), "
    CRM_ISO_TIME("sv.created_at")
    " FROM services sv JOIN clients cl ON cl.client_id = sv.client_id "
    "WHERE cl.account_id = $1 AND ($4::bigint <= 0 OR sv.client_id = $4::bigint) "
    "AND sv.service_id > $2::bigint "
    "ORDER BY sv.service_id LIMIT $3::bigint";

constexpr std::string_view kSchedulingSql =
    "SELECT s.schedule_id, s.client_id, COALESCE(cl.name, ''), s.customer_id, "
    "COALESCE(cu.name, ''), s.service_id, COALESCE(sv.name, ''), COALESCE(s.plan_date, ''), "
    "COALESCE(s.time, ''), COALESCE(s.status, ''), " CRM_ISO_TIME("s.created_at")
    " FROM scheduling s JOIN clients cl ON cl.client_id = s.client_id "
    "LEFT JOIN customers cu ON cu.customer_id = s.customer_id "
    "LEFT JOIN services sv ON sv.service_id = s.service_id "
    "WHERE cl.account_id = $1 AND ($4::bigint <= 0 OR s.client_id = $4::bigint) "
    "AND ($5::bigint <= 0 OR s.customer_id = $5::bigint) AND s.schedule_id > $2::bigint "
    "ORDER BY s.schedule_id LIMIT $3::bigint";

constexpr std::string_view kPaymentsSql =
    "SELECT p.payment_id, p.client_id, COALESCE(cl.name, ''), p.customer_id, "
    "COALESCE(cu.name, ''), COALESCE(p.schedule_id, 0), CASE WHEN p.has_paid = 1 THEN 1 ELSE 0 "
    "END, " CRM_CENTS("p.amount") ", COALESCE(p.payment_date, ''), "
    "COALESCE(p.payment_method, ''), " CRM_ISO_TIME("p.created_at")
    " FROM payments p JOIN clients cl ON cl.client_id = p.client_id "
    "LEFT JOIN customers cu ON cu.customer_id = p.customer_id "
    "WHERE cl.account_id = $1 AND ($4::bigint <= 0 OR p.client_id = $4::bigint) "
    "AND ($5::bigint <= 0 OR p.customer_id = $5::bigint) AND p.payment_id > $2::bigint "
    "ORDER BY p.payment_id LIMIT $3::bigint";

constexpr std::string_view kQuestionsSql =
    "SELECT q.question_id, q.client_id, COALESCE(cl.name, ''), q.customer_id, "
    "COALESCE(cu.name, ''), COALESCE(q.question, ''), " CRM_ISO_TIME("q.timestamp")
    ", COALESCE(q.status, ''), " CRM_ISO_TIME("q.created_at")
    " FROM questions q JOIN clients cl ON cl.client_id = q.client_id "
    "LEFT JOIN customers cu ON cu.customer_id = q.customer_id "
    "WHERE cl.account_id = $1 AND ($4::bigint <= 0 OR q.client_id = $4::bigint) "
    "AND ($5::bigint <= 0 OR q.customer_id = $5::bigint) "
    "AND ($6::bigint <= 0 OR q.question_id = $6::bigint) "
    "AND q.question_id > $2::bigint ORDER BY q.question_id LIMIT $3::bigint";

// An answer belongs to the account of its question's client, as on the
// answers page.
constexpr std::string_view kAnswersSql =
    "SELECT a.answer_id, a.client_id, COALESCE(cl.name, ''), a.question_id, "
    "COALESCE(q.question, ''), q.customer_id, COALESCE(cu.name, ''), COALESCE(a.answer, ''), "
    CRM_ISO_TIME("a.timestamp") ", COALESCE(a.status, ''), " CRM_ISO_TIME("a.created_at")
    " FROM answers a JOIN questions q ON q.question_id = a.question_id "
    "JOIN clients cl ON cl.client_id = q.client_id "
    "LEFT JOIN customers cu ON cu.customer_id = q.customer_id "
    "WHERE cl.account_id = $1 AND ($4::bigint <= 0 OR q.client_id = $4::bigint) "
    "AND ($5::bigint <= 0 OR q.customer_id = $5::bigint) "
    "AND ($6::bigint <= 0 OR a.question_id = $6::bigint) "
    "AND a.answer_id > $2::bigint ORDER BY a.answer_id LIMIT $3::bigint";

#undef CRM_ISO_TIME
#undef CRM_CENTS

using I = std::int64_t;
using S = std::string;

ExportCell toField(std::int64_t v) { return ExportCell(v); }
ExportCell toField(std::string& v) { return ExportCell(std::move(v)); }

// Reads every row as the column types F..., each into an ExportRow.
template <class... F>
Result<std::vector<ExportRow>> readRows(Result<Rows> rows, std::size_t count) {
    if (!rows) return std::move(rows).error();
    std::vector<ExportRow> out;
    out.reserve(count);
    while (rows->next()) {
        std::tuple<F...> row;
        if (Err err = std::apply([&](F&... fields) { return rows->scan(fields...); }, row)) {
            return std::move(*err);
        }
        ExportRow& fields = out.emplace_back();
        fields.reserve(sizeof...(F));
        std::apply([&](F&... values) { (fields.push_back(toField(values)), ...); }, row);
    }
    return out;
}

}  // namespace

Result<std::vector<ExportRow>> Exports::batch(ExportKind kind, const ExportFilter& filter,
                                              std::int64_t afterID, std::size_t count) {
    const std::array<Value, 6> args{
        toValue(filter.accountID), toValue(afterID),           toValue(count),
        toValue(filter.clientID),  toValue(filter.customerID), toValue(filter.questionID),
    };
    // The leading `n` parameters: the account, the paging and `n - 3` filters.
    const auto bound = [&](std::size_t n) { return std::span<const Value>(args).first(n); };
    switch (kind) {
        case ExportKind::Clients:
            return readRows<I, S, S, S, S, S, S>(db_.query(kClientsSql, bound(4)), count);
        case ExportKind::Customers:
            return readRows<I, I, S, S, S, S, S, S>(db_.query(kCustomersSql, bound(5)), count);
        case ExportKind::Services:
            return readRows<I, I, S, S, I, S, S, S>(db_.query(kServicesSql, bound(4)), count);
        case ExportKind::Scheduling:
            return readRows<I, I, S, I, S, I, S, S, S, S, S>(db_.query(kSchedulingSql, bound(5)),
                                                             count);
        case ExportKind::Payments:
            return readRows<I, I, S, I, S, I, I, I, S, S, S>(db_.query(kPaymentsSql, bound(5)),
                                                             count);
        case ExportKind::Questions:
            return readRows<I, I, S, I, S, S, S, S, S>(db_.query(kQuestionsSql, bound(6)), count);
        case ExportKind::Answers:
            return readRows<I, I, S, I, S, I, S, S, S, S, S>(db_.query(kAnswersSql, bound(6)),
                                                             count);
    }
    return plainError("db: unknown export kind");
}

Result<AccountSummary> Exports::account(std::int64_t accountID) {
    auto row = db_.queryRow<std::string, std::string, std::string>(
        "SELECT name, email, COALESCE(crm_utc_time(created_at), '') "
        "FROM accounts WHERE account_id = ?",
        accountID);
    if (!row) return std::move(row).error();
    auto& [name, email, createdAt] = *row;
    return AccountSummary{accountID, std::move(name), std::move(email), std::move(createdAt)};
}

}  // namespace crm::db::postgres
