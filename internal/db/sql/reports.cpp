#include "internal/db/sql/reports.hpp"

#include <array>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace crm::db::sql {
namespace {

// The period's payments: parameter 1 the account, 2 the client (off at 0
// or less), 3 and 4 the period's first and last day.
struct Period {
    std::string account, client, from, to;
    std::string day;    // the day a payment counts on
    std::string cents;  // a payment's amount in cents
    std::string sum;    // the sum of that
};

Period periodOf(const Dialect& d) {
    const std::string cents = d.cents("p.amount");
    return {d.arg(1),          d.intArg(2), d.textArg(3),       d.textArg(4),
            d.reportDay("p."), cents,       d.integerSum(cents)};
}

// "(<client> <= 0 OR <column> = <client>)": the client filter on `column`.
std::string ofClient(const Period& p, std::string_view column) {
    return "(" + p.client + " <= 0 OR " + std::string(column) + " = " + p.client + ")";
}

// The account's clients, as a set to look a row's client up in.
std::string clientsOf(const Period& p) {
    return "(SELECT client_id FROM clients WHERE account_id = " + p.account + ")";
}

// The payments of the client filter that count on a day of the period.
std::string paidInPeriod(const Period& p) {
    return ofClient(p, "p.client_id") + " AND " + p.day + " BETWEEN " + p.from + " AND " + p.to;
}

// The period's payments of the account, and of the client when one is set.
std::string paymentsOf(const Period& p) {
    return "p.client_id IN " + clientsOf(p) + " AND " + paidInPeriod(p);
}

// Each customer's last appointment, by the account's customers: each finds
// theirs at the top of their stretch of the index on (customer_id,
// plan_date), so the cost follows the number of customers, not the years
// of appointments behind them. Parameter 3 is the day before which it
// counts as long ago, 4 the rows.
std::string lapsedPerCustomer(const Dialect& d, const Period& p) {
    return "WITH l AS MATERIALIZED (SELECT cu.customer_id, COALESCE(cu.name, '') AS name, "
           "COALESCE(cu.phone, '') AS phone, COALESCE(cl.name, '') AS client, "
           "(SELECT s.plan_date FROM scheduling s WHERE s.customer_id = cu.customer_id "
           "AND s.client_id IN " +
           clientsOf(p) + " AND " + ofClient(p, "s.client_id") + " AND " +
           d.looseDate("s.plan_date") + " ORDER BY " + d.bytes("s.plan_date") +
           " DESC LIMIT 1) AS last FROM clients cl JOIN customers cu ON cu.client_id = "
           "cl.client_id WHERE cl.account_id = " +
           p.account +
           ") SELECT customer_id, name, phone, client, last, count(*) OVER () FROM l WHERE " +
           d.bytes("last") + " < " + d.textArg(3) + " ORDER BY " + d.bytes("last") +
           " DESC, customer_id LIMIT " + d.intArg(4);
}

// The same, by grouping the account's appointments by customer.
std::string lapsedByGrouping(const Dialect& d, const Period& p) {
    return "SELECT l.customer_id, COALESCE(cu.name, ''), COALESCE(cu.phone, ''), "
           "COALESCE(cl.name, ''), l.last, count(*) OVER () FROM (SELECT s.customer_id, max(" +
           d.bytes("s.plan_date") + ") AS last FROM scheduling s WHERE s.client_id IN " +
           clientsOf(p) + " AND " + ofClient(p, "s.client_id") + " AND " +
           d.looseDate("s.plan_date") +
           " GROUP BY s.customer_id) l JOIN customers cu ON cu.customer_id = l.customer_id "
           "JOIN clients cl ON cl.client_id = cu.client_id AND cl.account_id = " +
           p.account + " WHERE " + d.bytes("l.last") + " < " + d.textArg(3) + " ORDER BY " +
           d.bytes("l.last") + " DESC, l.customer_id LIMIT " + d.intArg(4);
}

using I = std::int64_t;
using S = std::string;

Err readAmounts(Rows rows, std::vector<Amount>& out) {
    return eachRow<S, I, I>(std::move(rows), [&](S label, I cents, I count) {
        out.push_back(Amount{std::move(label), cents, count});
    });
}

CustomerLine lineOf(I id, S name, S phone, S client) {
    return CustomerLine{.customerID = id,
                        .name = std::move(name),
                        .phone = std::move(phone),
                        .client = std::move(client),
                        .day = {},
                        .cents = 0,
                        .count = 0};
}

}  // namespace

// Texts compare and sort byte by byte whatever the engine's collation; a
// status stored as NULL and one stored empty are two rows, the NULL first.
Reports::Reports(Database& db)
    : db_(db), timesNamedThird_(db.dialect().namesEveryBoundParameter()) {
    const Dialect& d = db.dialect();
    const Period p = periodOf(d);
    const std::string ofPeriod = " FROM payments p WHERE " + paymentsOf(p);
    // Parameter 5: how many leading characters of the day make a bar (10 a
    // day, 7 a month).
    received_ = "SELECT substr(" + p.day + ", 1, " + d.int32Arg(5) + ") AS bar, " + p.sum +
                ", count(*)" + ofPeriod + " AND p.has_paid = 1 GROUP BY bar ORDER BY bar";
    byMethod_ = "SELECT " + d.bytes("COALESCE(p.payment_method, '')") + " AS method, " + p.sum +
                " AS total, count(*)" + ofPeriod +
                " AND p.has_paid = 1 GROUP BY method ORDER BY total DESC, method";
    byService_ = "SELECT " +
                 d.bytes(
                     "CASE WHEN s.schedule_id IS NULL THEN 'No appointment' "
                     "ELSE COALESCE(sv.name, 'Service ' || s.service_id) END") +
                 " AS label, " + p.sum +
                 " AS total, count(*) FROM payments p "
                 "LEFT JOIN scheduling s ON s.schedule_id = p.schedule_id "
                 "LEFT JOIN services sv ON sv.service_id = s.service_id WHERE " +
                 paymentsOf(p) +
                 " AND p.has_paid = 1 GROUP BY label, sv.service_id "
                 "ORDER BY total DESC, label, sv.service_id" +
                 std::string(d.nullsFirst());
    byClient_ = "SELECT COALESCE(cl.name, ''), " + p.sum +
                " AS total, count(*) FROM payments p "
                "JOIN clients cl ON cl.client_id = p.client_id WHERE cl.account_id = " +
                p.account + " AND " + paidInPeriod(p) +
                " AND p.has_paid = 1 GROUP BY cl.client_id ORDER BY total DESC, cl.client_id";
    // Every unpaid payment up to the period's last day, those before it
    // too, each marked when it falls in the period; parameters 5 and 6 the
    // window of rows.
    const std::string inPeriod = p.day + " >= " + p.from;
    const std::string owedOf = " FROM payments p JOIN clients cl ON cl.client_id = p.client_id ";
    const std::string unpaid = "cl.account_id = " + p.account + " AND " +
                               ofClient(p, "p.client_id") + " AND " + p.day + " <= " + p.to +
                               " AND p.has_paid " + std::string(d.distinctFrom()) + " 1";
    owed_ = "SELECT p.payment_id, " + p.day +
            " AS day, p.customer_id, COALESCE(cu.name, ''), COALESCE(cu.phone, ''), "
            "COALESCE(cl.name, ''), " +
            p.cents + ", " + d.flag(inPeriod) + owedOf +
            "LEFT JOIN customers cu ON cu.customer_id = p.customer_id WHERE " + unpaid +
            " ORDER BY day, p.payment_id LIMIT " + d.intArg(5) + " OFFSET " + d.intArg(6);
    owedTotals_ = "SELECT count(*), COALESCE(" + p.sum + ", 0), COALESCE(" +
                  d.integerSum(d.flag(inPeriod)) + ", 0), COALESCE(" +
                  d.integerSum("CASE WHEN " + inPeriod + " THEN " + p.cents + " ELSE 0 END") +
                  ", 0)" + owedOf + "WHERE " + unpaid;
    statuses_ = "SELECT " + d.bytes("COALESCE(s.status, '')") +
                " AS shown, count(*) FROM scheduling s "
                "WHERE s.client_id IN " +
                clientsOf(p) + " AND " + ofClient(p, "s.client_id") + " AND " +
                d.bytes("s.plan_date") + " BETWEEN " + p.from + " AND " + p.to +
                " GROUP BY s.status ORDER BY shown, " + d.bytes("s.status") +
                std::string(d.nullsFirst());
    // The period as Unix seconds, [from, to).
    const int times = timesNamedThird_ ? 3 : 5;
    newCustomers_ =
        "SELECT cu.customer_id, COALESCE(cu.name, ''), COALESCE(cu.phone, ''), "
        "COALESCE(cl.name, ''), COALESCE(" +
        d.utcDay("cu.created_at") +
        ", '') FROM customers cu "
        "JOIN clients cl ON cl.client_id = cu.client_id WHERE cl.account_id = " +
        p.account + " AND " + ofClient(p, "cu.client_id") +
        " AND cu.created_at >= " + d.intArg(times) + " AND cu.created_at < " + d.intArg(times + 1) +
        " ORDER BY cu.created_at, cu.customer_id";
    topCustomers_ =
        "SELECT t.customer_id, COALESCE(cu.name, ''), COALESCE(cu.phone, ''), "
        "COALESCE(cl.name, ''), t.total, t.payments FROM (SELECT p.customer_id, " +
        p.sum + " AS total, count(*) AS payments" + ofPeriod +
        " AND p.has_paid = 1 GROUP BY p.customer_id) t "
        "LEFT JOIN customers cu ON cu.customer_id = t.customer_id "
        "LEFT JOIN clients cl ON cl.client_id = cu.client_id "
        "ORDER BY t.total DESC, t.customer_id LIMIT 10";
    lapsed_ = d.walksAppointmentsPerCustomer() ? lapsedPerCustomer(d, p) : lapsedByGrouping(d, p);
}

Result<Report> Reports::report(const ReportQuery& q) {
    Report report;
    const std::array<Value, 4> period{toValue(q.accountID), toValue(q.clientID),
                                      toValue(std::string_view(q.from)),
                                      toValue(std::string_view(q.to))};
    const std::array<Value, 5> bars{period[0], period[1], period[2], period[3],
                                    toValue(q.byDay ? 10 : 7)};
    const auto over = [&](const std::string& sql, std::span<const Value> values) {
        return db_.query(sql, values);
    };
    if (Err err = readAmounts(over(received_, bars), report.received)) return std::move(*err);
    if (Err err = readAmounts(over(byMethod_, period), report.byMethod)) return std::move(*err);
    if (Err err = readAmounts(over(byService_, period), report.byService)) return std::move(*err);
    if (Err err = readAmounts(over(byClient_, period), report.byClient)) return std::move(*err);

    // A window without a limit reads every row.
    const std::int64_t owedLimit =
        q.owedLimit < 0 ? std::numeric_limits<std::int64_t>::max() : q.owedLimit;
    const std::array<Value, 6> owed{period[0], period[1],          period[2],
                                    period[3], toValue(owedLimit), toValue(q.owedOffset)};
    Err err = eachRow<I, S, I, S, S, S, I, I>(
        over(owed_, owed),
        [&](I id, S day, I customerID, S customer, S phone, S client, I cents, I inPeriod) {
            report.owed.push_back(Owed{id, std::move(day), customerID, std::move(customer),
                                       std::move(phone), std::move(client), cents, inPeriod == 1});
        });
    if (err) return std::move(*err);
    auto totals = readFirstRow<I, I, I, I>(over(owedTotals_, period));
    if (!totals) return std::move(totals).error();
    const auto& [owedCount, owedCents, inPeriodCount, inPeriodCents] = *totals;
    report.owedTotals = {owedCount, owedCents, inPeriodCount, inPeriodCents};

    err = eachRow<S, I>(over(statuses_, period), [&](S status, I count) {
        report.statuses.push_back(StatusCount{std::move(status), count});
    });
    if (err) return std::move(*err);

    const std::array<Value, 6> joined =
        timesNamedThird_
            ? std::array<Value, 6>{period[0], period[1], toValue(q.fromTime), toValue(q.toTime)}
            : std::array<Value, 6>{period[0], period[1],           period[2],
                                   period[3], toValue(q.fromTime), toValue(q.toTime)};
    err = eachRow<I, S, S, S, S>(
        over(newCustomers_, std::span<const Value>(joined).first(timesNamedThird_ ? 4 : 6)),
        [&](I id, S name, S phone, S client, S day) {
            CustomerLine& line = report.newCustomers.emplace_back(
                lineOf(id, std::move(name), std::move(phone), std::move(client)));
            line.day = std::move(day);
        });
    if (err) return std::move(*err);

    err = eachRow<I, S, S, S, I, I>(
        over(topCustomers_, period), [&](I id, S name, S phone, S client, I cents, I n) {
            CustomerLine& line = report.topCustomers.emplace_back(
                lineOf(id, std::move(name), std::move(phone), std::move(client)));
            line.cents = cents;
            line.count = n;
        });
    if (err) return std::move(*err);

    const std::array<Value, 4> lapsed{
        period[0], period[1], toValue(std::string_view(q.lapsedBefore)), toValue(kLapsedRows)};
    err = eachRow<I, S, S, S, S, I>(
        over(lapsed_, lapsed), [&](I id, S name, S phone, S client, S last, I total) {
            report.lapsedCount = total;
            CustomerLine& line = report.lapsed.emplace_back(
                lineOf(id, std::move(name), std::move(phone), std::move(client)));
            line.day = std::move(last);
        });
    if (err) return std::move(*err);
    return report;
}

}  // namespace crm::db::sql
