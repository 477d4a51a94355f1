#include "internal/db/sql/series.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "internal/db/sql/inserted_id.hpp"

namespace crm::db::sql {
namespace {

// An appointment with its customer, service and series, from scheduling s,
// clients cl and series_appointments sa; the customer and service only when
// they are of the appointment's client.
constexpr std::string_view kColumns =
    "SELECT s.schedule_id, s.client_id, cl.name, s.customer_id, COALESCE(cu.name, ''), "
    "s.service_id, COALESCE(sv.name, ''), COALESCE(sv.duration, ''), COALESCE(s.plan_date, ''), "
    "COALESCE(s.time, ''), COALESCE(s.status, ''), COALESCE(sa.series_id, 0), "
    "COALESCE(sa.occurrence, 0) FROM scheduling s JOIN clients cl ON cl.client_id = s.client_id "
    "LEFT JOIN customers cu ON cu.customer_id = s.customer_id AND cu.client_id = s.client_id "
    "LEFT JOIN services sv ON sv.service_id = s.service_id AND sv.client_id = s.client_id ";

Err readAppointment(Rows& rows, SeriesAppointment& a) {
    return rows.scan(a.scheduleID, a.clientID, a.clientName, a.customerID, a.customerName,
                     a.serviceID, a.serviceName, a.duration, a.planDate, a.time, a.status,
                     a.seriesID, a.occurrence);
}

Result<std::vector<SeriesAppointment>> readAppointments(Rows rows) {
    std::vector<SeriesAppointment> out;
    while (rows.next()) {
        SeriesAppointment a;
        if (Err err = readAppointment(rows, a)) return std::move(*err);
        out.push_back(std::move(a));
    }
    if (Err err = rows.err()) return std::move(*err);
    return out;
}

// "?, ?, ..." for `n` parameters.
std::string placeholders(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ", ?";
    return out;
}

}  // namespace

Series::Series(Database& db) : db_(db) {
    const Dialect& d = db.dialect();
    columns_ = std::string(kColumns);
    appointment_ = columns_ +
                   "LEFT JOIN series_appointments sa ON sa.schedule_id = s.schedule_id "
                   "WHERE s.schedule_id = ? AND cl.account_id = ?";
    lockedAppointment_ = appointment_ + d.lockRows("s");
    occurrences_ = columns_ +
                   "JOIN series_appointments sa ON sa.schedule_id = s.schedule_id "
                   "WHERE sa.series_id = ? AND cl.account_id = ? ORDER BY sa.occurrence";
    insertSeries_ =
        "INSERT INTO series (client_id, rule, every_weeks, created_at) VALUES (?, ?, ?, ?)";
    // A further occurrence copies the first one's client, customer, service
    // and time (NULL stays NULL) as they are inside the unit.
    insertOccurrence_ =
        "INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, status, "
        "created_at) SELECT client_id, customer_id, service_id, " +
        d.textArg(1) + ", time, 'pending', " + d.intArg(2) +
        " FROM scheduling WHERE schedule_id = " + d.intArg(3);
    marks_ =
        "SELECT sa.schedule_id, sa.series_id, sa.occurrence, "
        "(SELECT count(*) FROM series_appointments n WHERE n.series_id = sa.series_id) "
        "FROM clients cl JOIN scheduling s ON s.client_id = cl.client_id "
        "JOIN series_appointments sa ON sa.schedule_id = s.schedule_id WHERE cl.account_id = " +
        d.intArg(1) + " AND (" + d.intArg(2) + " <= 0 OR cl.client_id = " + d.intArg(2) + ") AND " +
        d.bytes("s.plan_date") + " BETWEEN " + d.textArg(3) + " AND " + d.textArg(4);
}

Result<SeriesAppointment> Series::appointment(std::int64_t accountID, std::int64_t scheduleID) {
    Rows rows = db_.query(appointment_, scheduleID, accountID);
    if (!rows.next()) {
        if (Err err = rows.err()) return std::move(*err);
        return noRowsError();
    }
    SeriesAppointment a;
    if (Err err = readAppointment(rows, a)) return std::move(*err);
    return a;
}

Result<std::vector<OtherAppointment>> Series::onDays(std::int64_t accountID, std::int64_t clientID,
                                                     const std::vector<std::string>& days,
                                                     std::int64_t except) {
    std::vector<OtherAppointment> out;
    if (days.empty()) return out;
    // As many placeholders as days (at most a series' 52), each day bound.
    const std::string sql =
        "SELECT s.schedule_id, s.plan_date, COALESCE(s.time, ''), COALESCE(sv.duration, ''), "
        "COALESCE(cu.name, '') FROM scheduling s JOIN clients cl ON cl.client_id = s.client_id "
        "LEFT JOIN services sv ON sv.service_id = s.service_id AND sv.client_id = s.client_id "
        "LEFT JOIN customers cu ON cu.customer_id = s.customer_id AND cu.client_id = s.client_id "
        "WHERE cl.account_id = ? AND s.client_id = ? AND s.schedule_id <> ? "
        "AND COALESCE(s.status, '') <> 'cancelled' AND s.plan_date IN (" +
        placeholders(days.size()) + ") ORDER BY " + db_.dialect().bytes("s.plan_date") + ", " +
        db_.dialect().bytes("COALESCE(s.time, '')") + ", s.schedule_id";
    std::vector<Value> args{accountID, clientID, except};
    for (const std::string& day : days) args.emplace_back(std::string_view(day));
    Err err = eachRow<std::int64_t, std::string, std::string, std::string, std::string>(
        db_.query(sql, std::span<const Value>(args)),
        [&](std::int64_t id, std::string day, std::string time, std::string duration,
            std::string customer) {
            out.push_back(
                {id, std::move(day), std::move(time), std::move(duration), std::move(customer)});
        });
    if (err) return std::move(*err);
    return out;
}

Result<std::int64_t> Series::create(std::int64_t accountID, const NewSeries& series) {
    std::int64_t seriesID = 0;
    Err err = db_.write([&](Session& tx) -> Err {
        Rows rows = tx.query(lockedAppointment_, series.scheduleID, accountID);
        SeriesAppointment first;
        if (!rows.next()) return rows.err() ? rows.err() : Err(noRowsError());
        if (Err failed = readAppointment(rows, first)) return failed;
        if (first.seriesID != 0) return plainError(std::string(kAlreadyInSeries));

        auto made = insertedID(tx, insertSeries_, "series_id", first.clientID, series.rule,
                               series.everyWeeks, series.now);
        if (!made) return made.err();
        seriesID = *made;
        const std::string link =
            "INSERT INTO series_appointments (schedule_id, series_id, occurrence) VALUES (?, ?, ?)";
        if (auto linked = tx.exec(link, first.scheduleID, seriesID, std::int64_t{1}); !linked) {
            return linked.err();
        }
        std::int64_t occurrence = 1;
        for (const std::string& day : series.days) {
            auto id =
                insertedID(tx, insertOccurrence_, "schedule_id", day, series.now, first.scheduleID);
            if (!id) return id.err();
            if (auto linked = tx.exec(link, *id, seriesID, ++occurrence); !linked) {
                return linked.err();
            }
        }
        return std::nullopt;
    });
    if (err) return std::move(*err);
    return seriesID;
}

Result<std::vector<SeriesAppointment>> Series::occurrences(std::int64_t accountID,
                                                           std::int64_t seriesID) {
    return readAppointments(db_.query(occurrences_, seriesID, accountID));
}

Result<SeriesChanged> Series::change(std::int64_t accountID, std::int64_t scheduleID,
                                     const SeriesChange& change) {
    SeriesChanged out;
    Err err = db_.write([&](Session& tx) -> Err {
        Rows rows = tx.query(lockedAppointment_, scheduleID, accountID);
        SeriesAppointment from;
        if (!rows.next()) return rows.err() ? rows.err() : Err(noRowsError());
        if (Err failed = readAppointment(rows, from)) return failed;
        if (from.seriesID == 0) return noRowsError();

        auto reached = readAppointments(tx.query(occurrences_, from.seriesID, accountID));
        if (!reached) return reached.err();
        for (const SeriesAppointment& a : *reached) {
            const bool inScope =
                change.scope == SeriesScope::All ||
                (change.scope == SeriesScope::One && a.scheduleID == scheduleID) ||
                (change.scope == SeriesScope::Following && a.occurrence >= from.occurrence);
            if (!inScope) continue;
            if (a.status == "done") {
                ++out.leftDone;
                continue;
            }
            Result<std::int64_t> done = std::int64_t{0};
            if (change.cancel) {
                done = tx.exec("UPDATE scheduling SET status = 'cancelled' WHERE schedule_id = ?",
                               a.scheduleID);
            } else {
                std::string day = a.planDate;
                const auto moved =
                    std::find_if(change.days.begin(), change.days.end(),
                                 [&](const auto& entry) { return entry.first == a.scheduleID; });
                if (moved != change.days.end()) day = moved->second;
                const std::string& time = change.time.empty() ? a.time : change.time;
                done =
                    tx.exec("UPDATE scheduling SET plan_date = ?, time = ? WHERE schedule_id = ?",
                            day, time, a.scheduleID);
            }
            if (!done) return done.err();
            ++out.changed;
        }
        return std::nullopt;
    });
    if (err) return std::move(*err);
    return out;
}

Result<std::vector<SeriesMark>> Series::marks(std::int64_t accountID, std::int64_t clientID,
                                              std::string_view first, std::string_view last) {
    std::vector<SeriesMark> out;
    Err err = eachRow<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(
        db_.query(marks_, accountID, clientID, first, last),
        [&](std::int64_t schedule, std::int64_t series, std::int64_t occurrence,
            std::int64_t occurrences) {
            out.push_back({schedule, series, occurrence, occurrences});
        });
    if (err) return std::move(*err);
    return out;
}

}  // namespace crm::db::sql
