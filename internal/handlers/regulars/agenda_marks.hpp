#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "internal/app/app.hpp"
#include "internal/calendar/account_settings.hpp"
#include "internal/db/package_store.hpp"
#include "internal/db/pix_store.hpp"
#include "internal/db/series_store.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/web/html.hpp"

// What the agenda's rows show of regular customers: the series an
// appointment belongs to (or the link that repeats it), the package session
// it used, and, while its payment is owed, the PIX code to ask for it.
namespace crm::handlers {

struct AppointmentMarks {
    std::optional<db::SeriesMark> series;
    std::optional<db::PackageMark> package;
    std::optional<db::PixPayment> owed;  // unpaid, its business with a key
};

// The marks of the agenda's window, read once for all its rows.
class AgendaMarks {
public:
    // The marks of the account's appointments (of `clientID` when above 0)
    // dated from `first` to `last`; fails with the storage error.
    static db::Result<AgendaMarks> load(App& app, std::int64_t accountID, std::int64_t clientID,
                                        std::string_view first, std::string_view last);

    // The marks of appointment `scheduleID`; null when it has none.
    const AppointmentMarks* of(std::int64_t scheduleID) const;

private:
    std::map<std::int64_t, AppointmentMarks> marks_;
};

// The row's line of marks: "Series 2 of 10" (or "Repeat"), the package's
// sessions, and the PIX code's link and WhatsApp message when owed.
void writeMarks(web::HtmlWriter& out, const AccountSettings& settings,
                const std::string& customerPhone, std::int64_t scheduleID,
                const AppointmentMarks* marks);

// In place of an occurrence's "cancelled" button: the link to its series'
// page, which asks whether this one, this and the following, or all.
void writeCancelSeries(web::HtmlWriter& out, const i18n::Messages& t, std::int64_t scheduleID,
                       std::string_view caption);

// Sets the appointment's status as the agenda's buttons do, taking or
// giving back a package session with it (see PackageStore::setStatus);
// the no-rows error when the account has no appointment of that id.
db::Err setStatusUsingSessions(App& app, std::int64_t accountID, std::int64_t scheduleID,
                               std::string_view status);

}  // namespace crm::handlers
