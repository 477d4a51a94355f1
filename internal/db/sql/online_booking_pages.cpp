#include <string>
#include <utility>

#include "internal/db/sql/online_bookings.hpp"

namespace crm::db::sql {
namespace {

// The hours columns in the order of BookingPage::hours.
constexpr const char* kHoursColumns[7] = {"hours_sun", "hours_mon", "hours_tue", "hours_wed",
                                          "hours_thu", "hours_fri", "hours_sat"};

// A page's columns, each NULL of a page never saved read as 0 or ''.
std::string pageColumns(const Dialect& d) {
    std::string columns = "SELECT cl.client_id, cl.account_id, " +
                          d.flag("bs.client_id IS NOT NULL") +
                          ", COALESCE(bs.enabled, 0), COALESCE(bs.slug, ''), "
                          "COALESCE(bs.language, ''), ";
    for (const char* hours : kHoursColumns) {
        columns += "COALESCE(bs." + std::string(hours) + ", ''), ";
    }
    return columns +
           "COALESCE(bs.closed_days, ''), COALESCE(bs.lead_minutes, 0), "
           "COALESCE(bs.horizon_days, 0), COALESCE(bs.step_minutes, 0), "
           "COALESCE(bs.buffer_minutes, 0), COALESCE(bs.auto_confirm, 0), "
           "COALESCE(bs.cancel_hours, 0), cl.name, COALESCE(cl.phone, '') ";
}

Err readPage(Rows& rows, BookingPage& p) {
    std::int64_t stored = 0, enabled = 0, autoConfirm = 0;
    Err err = rows.scan(p.clientID, p.accountID, stored, enabled, p.slug, p.language, p.hours[0],
                        p.hours[1], p.hours[2], p.hours[3], p.hours[4], p.hours[5], p.hours[6],
                        p.closedDays, p.leadMinutes, p.horizonDays, p.stepMinutes, p.bufferMinutes,
                        autoConfirm, p.cancelHours, p.businessName, p.businessPhone);
    p.stored = stored != 0;
    p.enabled = enabled != 0;
    p.autoConfirm = autoConfirm != 0;
    return err;
}

Result<BookingPage> onePage(Rows rows) {
    if (!rows.next()) {
        if (Err err = rows.err()) return std::move(*err);
        return noRowsError();
    }
    BookingPage p;
    if (Err err = readPage(rows, p)) return std::move(*err);
    return p;
}

std::string serviceColumns(const Dialect& d) {
    return "SELECT sv.service_id, sv.name, COALESCE(sv.price, 0), COALESCE(sv.duration, ''), " +
           d.flag("sb.service_id IS NOT NULL") +
           ", COALESCE(sb.bookable, 0), COALESCE(sb.minutes, 0) FROM services sv "
           "LEFT JOIN service_booking sb ON sb.service_id = sv.service_id "
           "AND sb.client_id = sv.client_id WHERE sv.client_id = ? ";
}

Err readService(Rows& rows, BookingService& s) {
    std::int64_t configured = 0, bookable = 0;
    Err err = rows.scan(s.serviceID, s.name, s.price, s.duration, configured, bookable, s.minutes);
    s.configured = configured != 0;
    s.bookable = bookable != 0;
    return err;
}

std::string upsertPage() {
    std::string columns = "client_id, enabled, slug, language";
    std::string values = "?, ?, NULLIF(?, ''), ?";
    std::string updates =
        "enabled = excluded.enabled, slug = excluded.slug, language = excluded.language";
    for (const char* hours : kHoursColumns) {
        columns += std::string(", ") + hours;
        values += ", ?";
        updates += std::string(", ") + hours + " = excluded." + hours;
    }
    for (const char* number : {"closed_days", "lead_minutes", "horizon_days", "step_minutes",
                               "buffer_minutes", "auto_confirm", "cancel_hours", "updated_at"}) {
        columns += std::string(", ") + number;
        values += ", ?";
        updates += std::string(", ") + number + " = excluded." + number;
    }
    return "INSERT INTO booking_settings (" + columns + ") VALUES (" + values +
           ") ON CONFLICT (client_id) DO UPDATE SET " + updates;
}

}  // namespace

OnlineBookings::Statements OnlineBookings::pageStatements(const Dialect& d) {
    Statements s;
    const std::string columns = pageColumns(d);
    s.page = columns +
             "FROM clients cl LEFT JOIN booking_settings bs ON bs.client_id = cl.client_id "
             "WHERE cl.client_id = ? AND cl.account_id = ?";
    // A closed account's pages stop at once, before its rows are purged,
    // and take no booking from then on.
    s.published = columns +
                  "FROM booking_settings bs JOIN clients cl ON cl.client_id = bs.client_id "
                  "JOIN accounts a ON a.account_id = cl.account_id "
                  "WHERE bs.slug = ? AND bs.enabled = 1";
    s.lockClient =
        "SELECT cl.client_id FROM clients cl JOIN accounts a ON a.account_id = cl.account_id "
        "WHERE cl.client_id = ? AND cl.account_id = ?" +
        d.lockRows();
    // The service must be the client's: a choice naming another's inserts
    // nothing.
    s.saveService =
        "INSERT INTO service_booking (service_id, client_id, bookable, minutes, "
        "updated_at) SELECT service_id, client_id, " +
        std::string(d.intParam()) + ", " + std::string(d.intParam()) + ", " +
        std::string(d.intParam()) +
        " FROM services WHERE service_id = ? AND client_id = ? "
        "ON CONFLICT (service_id) DO UPDATE SET client_id = excluded.client_id, "
        "bookable = excluded.bookable, minutes = excluded.minutes, "
        "updated_at = excluded.updated_at";
    const std::string services = serviceColumns(d);
    s.services = services + "ORDER BY " + d.bytes("sv.name") + ", sv.service_id LIMIT ?";
    s.service = services + "AND sv.service_id = ?";
    return s;
}

OnlineBookings::OnlineBookings(Database& db) : db_(db), sql_(pageStatements(db.dialect())) {
    addBookingStatements(db.dialect(), sql_);
}

Result<BookingPage> OnlineBookings::page(std::int64_t accountID, std::int64_t clientID) {
    return onePage(db_.query(sql_.page, clientID, accountID));
}

Result<BookingPage> OnlineBookings::published(std::string_view slug) {
    return onePage(db_.query(sql_.published, slug));
}

// The client is checked, and locked where units write side by side, inside
// the unit: a client deleted meanwhile gets no page.
Err OnlineBookings::save(std::int64_t accountID, const BookingPage& p,
                         const std::vector<ServiceBookingChoice>& services, std::int64_t now) {
    static const std::string upsert = upsertPage();
    return db_.write([&](Session& tx) -> Err {
        auto client = tx.queryRow<std::int64_t>(sql_.lockClient, p.clientID, accountID);
        if (!client) return client.err();
        const auto saved = tx.exec(
            upsert, p.clientID, p.enabled, p.slug, p.language, p.hours[0], p.hours[1], p.hours[2],
            p.hours[3], p.hours[4], p.hours[5], p.hours[6], p.closedDays, p.leadMinutes,
            p.horizonDays, p.stepMinutes, p.bufferMinutes, p.autoConfirm, p.cancelHours, now);
        if (!saved) return saved.err();
        for (const ServiceBookingChoice& c : services) {
            const auto choice =
                tx.exec(sql_.saveService, c.bookable, c.minutes, now, c.serviceID, p.clientID);
            if (!choice) return choice.err();
        }
        return std::nullopt;
    });
}

Result<std::vector<BookingService>> OnlineBookings::services(std::int64_t clientID,
                                                             std::int64_t limit) {
    Rows rows = db_.query(sql_.services, clientID, limit);
    std::vector<BookingService> out;
    while (rows.next()) {
        BookingService s;
        if (Err err = readService(rows, s)) return std::move(*err);
        out.push_back(std::move(s));
    }
    if (Err err = rows.err()) return std::move(*err);
    return out;
}

Result<BookingService> OnlineBookings::service(std::int64_t clientID, std::int64_t serviceID) {
    Rows rows = db_.query(sql_.service, clientID, serviceID);
    if (!rows.next()) {
        if (Err err = rows.err()) return std::move(*err);
        return noRowsError();
    }
    BookingService s;
    if (Err err = readService(rows, s)) return std::move(*err);
    return s;
}

}  // namespace crm::db::sql
