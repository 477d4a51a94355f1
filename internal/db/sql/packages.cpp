#include "internal/db/sql/packages.hpp"

#include <utility>

#include "internal/db/sql/inserted_id.hpp"

namespace crm::db::sql {
namespace {

// How often a session is looked for again when another unit took the one
// found first: each try reads what the others committed meanwhile.
constexpr int kTries = 8;

// Rows of the account (parameter 1), of one client when parameter 2 is
// above 0, through clients cl.
std::string ofAccountAndClient(const Dialect& d) {
    return "WHERE cl.account_id = " + d.intArg(1) + " AND (" + d.intArg(2) +
           " <= 0 OR cl.client_id = " + d.intArg(2) + ")";
}

}  // namespace

Packages::Packages(Database& db) : db_(db) {
    const Dialect& d = db.dialect();
    customer_ =
        "SELECT cu.client_id FROM customers cu JOIN clients cl ON cl.client_id = cu.client_id "
        "WHERE cu.customer_id = ? AND cl.account_id = ?" +
        d.lockRows("cu");
    services_ = "SELECT sv.service_id, sv.name, " + d.cents("sv.price") +
                " FROM services sv WHERE sv.client_id = ? ORDER BY " + d.bytes("sv.name") +
                ", sv.service_id LIMIT ?";
    insertPayment_ =
        "INSERT INTO payments (client_id, customer_id, has_paid, amount, payment_date, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?)";
    insertPackage_ =
        "INSERT INTO packages (client_id, customer_id, service_id, sessions, used, price, "
        "expires, payment_id, sold_on, created_at) VALUES (?, ?, ?, ?, 0, ?, NULLIF(?, ''), ?, ?, "
        "?)";
    ofCustomer_ =
        "SELECT pk.package_id, pk.client_id, pk.customer_id, pk.service_id, COALESCE(sv.name, ''), "
        "pk.sessions, pk.used, " +
        d.cents("pk.price") +
        ", COALESCE(pk.expires, ''), pk.sold_on, COALESCE(pk.payment_id, 0), "
        "COALESCE((SELECT " +
        d.flag("p.has_paid = 1") +
        " FROM payments p WHERE p.payment_id = pk.payment_id), 0) "
        "FROM packages pk JOIN clients cl ON cl.client_id = pk.client_id "
        "LEFT JOIN services sv ON sv.service_id = pk.service_id AND sv.client_id = pk.client_id "
        "WHERE pk.customer_id = ? AND cl.account_id = ? ORDER BY pk.created_at, pk.package_id";
    // Units that change one appointment's status wait for each other here.
    appointment_ =
        "SELECT s.client_id, s.customer_id, s.service_id, "
        "COALESCE((SELECT ps.package_id FROM package_sessions ps "
        "WHERE ps.schedule_id = s.schedule_id), 0), CASE WHEN " +
        d.isDateOrFalse("s.plan_date") +
        " THEN s.plan_date ELSE '' END FROM scheduling s "
        "JOIN clients cl ON cl.client_id = s.client_id "
        "WHERE s.schedule_id = ? AND cl.account_id = ?" +
        d.lockRows("s");
    candidate_ =
        "SELECT package_id FROM packages WHERE client_id = ? AND customer_id = ? "
        "AND service_id = ? AND used < sessions AND (expires IS NULL OR " +
        d.bytes("expires") + " >= ?) ORDER BY created_at, package_id LIMIT 1";
    marks_ =
        "SELECT ps.schedule_id, ps.package_id, pk.used, pk.sessions FROM clients cl "
        "JOIN scheduling s ON s.client_id = cl.client_id "
        "JOIN package_sessions ps ON ps.schedule_id = s.schedule_id "
        "JOIN packages pk ON pk.package_id = ps.package_id " +
        ofAccountAndClient(d) + " AND " + d.bytes("s.plan_date") + " BETWEEN " + d.textArg(3) +
        " AND " + d.textArg(4);
    sold_ = "SELECT count(*), CAST(COALESCE(sum(" + d.cents("pk.price") +
            "), 0) AS BIGINT) FROM clients cl JOIN packages pk ON pk.client_id = cl.client_id " +
            ofAccountAndClient(d) + " AND " + d.bytes("pk.sold_on") + " BETWEEN " + d.textArg(3) +
            " AND " + d.textArg(4);
    used_ =
        "SELECT count(*) FROM clients cl JOIN scheduling s ON s.client_id = cl.client_id "
        "JOIN package_sessions ps ON ps.schedule_id = s.schedule_id " +
        ofAccountAndClient(d) + " AND " + d.bytes("s.plan_date") + " BETWEEN " + d.textArg(3) +
        " AND " + d.textArg(4);
}

Result<std::int64_t> Packages::sell(std::int64_t accountID, const NewPackage& p) {
    std::int64_t packageID = 0;
    Err err = db_.write([&](Session& tx) -> Err {
        auto customer = tx.queryRow<std::int64_t>(customer_, p.customerID, accountID);
        if (!customer) return customer.err();
        const auto [clientID] = *customer;
        auto service = tx.queryRow<std::int64_t>(
            "SELECT service_id FROM services WHERE service_id = ? AND client_id = ?", p.serviceID,
            clientID);
        if (!service) {
            return service.error().text == kNoRowsText
                       ? Err(plainError(std::string(kServiceOfAnotherClient)))
                       : service.err();
        }
        auto payment = insertedID(tx, insertPayment_, "payment_id", clientID, p.customerID,
                                  p.hasPaid, p.price, p.soldOn, p.now);
        if (!payment) return payment.err();
        auto made =
            insertedID(tx, insertPackage_, "package_id", clientID, p.customerID, p.serviceID,
                       p.sessions, p.price, p.expires, *payment, p.soldOn, p.now);
        if (!made) return made.err();
        packageID = *made;
        return std::nullopt;
    });
    if (err) return std::move(*err);
    return packageID;
}

Result<std::vector<PackageService>> Packages::servicesFor(std::int64_t accountID,
                                                          std::int64_t customerID,
                                                          std::int64_t limit) {
    auto customer = db_.queryRow<std::int64_t>(
        "SELECT cu.client_id FROM customers cu JOIN clients cl ON cl.client_id = cu.client_id "
        "WHERE cu.customer_id = ? AND cl.account_id = ?",
        customerID, accountID);
    if (!customer) return std::move(customer).error();
    std::vector<PackageService> out;
    Err err = eachRow<std::int64_t, std::string, std::int64_t>(
        db_.query(services_, std::get<0>(*customer), limit),
        [&](std::int64_t id, std::string name, std::int64_t cents) {
            out.push_back({id, std::move(name), cents});
        });
    if (err) return std::move(*err);
    return out;
}

Result<std::vector<Package>> Packages::ofCustomer(std::int64_t accountID, std::int64_t customerID) {
    Rows rows = db_.query(ofCustomer_, customerID, accountID);
    std::vector<Package> out;
    while (rows.next()) {
        Package p;
        std::int64_t paid = 0;
        if (Err err = rows.scan(p.packageID, p.clientID, p.customerID, p.serviceID, p.serviceName,
                                p.sessions, p.used, p.priceCents, p.expires, p.soldOn, p.paymentID,
                                paid)) {
            return std::move(*err);
        }
        p.paid = paid != 0;
        out.push_back(std::move(p));
    }
    if (Err err = rows.err()) return std::move(*err);
    return out;
}

Result<SessionUse> Packages::setStatus(std::int64_t accountID, std::int64_t scheduleID,
                                       std::string_view status, std::string_view today,
                                       std::int64_t now) {
    SessionUse use;
    Err err = db_.write([&](Session& tx) -> Err {
        auto found =
            tx.queryRow<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::string>(
                appointment_, scheduleID, accountID);
        if (!found) return found.err();
        const auto& [clientID, customerID, serviceID, taken, planDay] = *found;
        const std::string_view day = planDay.empty() ? today : std::string_view(planDay);
        if (auto set = tx.exec("UPDATE scheduling SET status = ? WHERE schedule_id = ?", status,
                               scheduleID);
            !set) {
            return set.err();
        }
        if (status != "done") {
            if (taken == 0) return std::nullopt;
            if (auto gone =
                    tx.exec("DELETE FROM package_sessions WHERE schedule_id = ?", scheduleID);
                !gone) {
                return gone.err();
            }
            auto back = tx.exec(
                "UPDATE packages SET used = used - 1 WHERE package_id = ? AND used > 0", taken);
            if (!back) return back.err();
            use.returnedTo = taken;
            return std::nullopt;
        }
        if (taken != 0) return std::nullopt;
        // The update takes the session only while one is left, and waits
        // for a unit that holds the package's row; when another took the
        // last one meanwhile, the next package is looked for.
        for (int i = 0; i < kTries; ++i) {
            Rows rows = tx.query(candidate_, clientID, customerID, serviceID, day);
            if (!rows.next()) return rows.err();
            std::int64_t package = 0;
            if (Err failed = rows.scan(package)) return failed;
            auto took = tx.exec(
                "UPDATE packages SET used = used + 1 WHERE package_id = ? AND used < sessions",
                package);
            if (!took) return took.err();
            if (*took == 0) continue;
            if (auto linked =
                    tx.exec("INSERT INTO package_sessions (schedule_id, package_id, used_at) "
                            "VALUES (?, ?, ?)",
                            scheduleID, package, now);
                !linked) {
                return linked.err();
            }
            use.usedFrom = package;
            return std::nullopt;
        }
        return std::nullopt;
    });
    if (err) return std::move(*err);
    return use;
}

Result<std::vector<PackageMark>> Packages::marks(std::int64_t accountID, std::int64_t clientID,
                                                 std::string_view first, std::string_view last) {
    std::vector<PackageMark> out;
    Err err = eachRow<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(
        db_.query(marks_, accountID, clientID, first, last),
        [&](std::int64_t schedule, std::int64_t package, std::int64_t used, std::int64_t sessions) {
            out.push_back({schedule, package, used, sessions});
        });
    if (err) return std::move(*err);
    return out;
}

Result<PackagePeriod> Packages::period(std::int64_t accountID, std::int64_t clientID,
                                       std::string_view from, std::string_view to) {
    auto sold = db_.queryRow<std::int64_t, std::int64_t>(sold_, accountID, clientID, from, to);
    if (!sold) return std::move(sold).error();
    auto used = db_.queryRow<std::int64_t>(used_, accountID, clientID, from, to);
    if (!used) return std::move(used).error();
    return PackagePeriod{std::get<0>(*sold), std::get<1>(*sold), std::get<0>(*used)};
}

}  // namespace crm::db::sql
