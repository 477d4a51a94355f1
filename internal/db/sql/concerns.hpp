#pragma once

#include <memory>
#include <utility>

#include "internal/db/sql/accounts.hpp"
#include "internal/db/sql/agenda.hpp"
#include "internal/db/sql/booking.hpp"
#include "internal/db/sql/erasure.hpp"
#include "internal/db/sql/exports.hpp"
#include "internal/db/sql/history.hpp"
#include "internal/db/sql/online_bookings.hpp"
#include "internal/db/sql/packages.hpp"
#include "internal/db/sql/people.hpp"
#include "internal/db/sql/pix.hpp"
#include "internal/db/sql/records.hpp"
#include "internal/db/sql/reports.hpp"
#include "internal/db/sql/series.hpp"
#include "internal/db/sql/session.hpp"
#include "internal/db/sql/sessions.hpp"
#include "internal/db/sql/settings.hpp"
#include "internal/db/store.hpp"

namespace crm::db::sql {

// A store whose concerns, written once for every engine, run over `db`; an
// engine's store adds what is its own (read scopes, the probe, sizes). A
// new shared concern is a member and an accessor here.
class ConcernStore : public Store {
public:
    explicit ConcernStore(std::unique_ptr<Database> db)
        : sql_(std::move(db)),
          accounts_(*sql_),
          sessions_(*sql_),
          settings_(*sql_),
          agenda_(*sql_),
          history_(*sql_),
          erasure_(*sql_),
          exports_(*sql_),
          pix_(*sql_),
          series_(*sql_),
          packages_(*sql_),
          people_(*sql_),
          booking_(*sql_),
          reports_(*sql_),
          records_(*sql_),
          onlineBookings_(*sql_) {}

    AccountStore& accounts() override { return accounts_; }
    SessionStore& sessions() override { return sessions_; }
    SettingsStore& settings() override { return settings_; }
    AgendaStore& agenda() override { return agenda_; }
    HistoryStore& history() override { return history_; }
    ErasureStore& erasure() override { return erasure_; }
    ExportStore& exports() override { return exports_; }
    PixStore& pix() override { return pix_; }
    SeriesStore& series() override { return series_; }
    PackageStore& packages() override { return packages_; }
    PeopleStore& people() override { return people_; }
    BookingStore& booking() override { return booking_; }
    ReportStore& reports() override { return reports_; }
    OnlineBookingStore& onlineBookings() override { return onlineBookings_; }

protected:
    RecordEngine& recordEngine() override { return records_; }

private:
    std::unique_ptr<Database> sql_;
    Accounts accounts_;
    Sessions sessions_;
    Settings settings_;
    Agenda agenda_;
    History history_;
    Erasure erasure_;
    Exports exports_;
    Pix pix_;
    Series series_;
    Packages packages_;
    People people_;
    Booking booking_;
    Reports reports_;
    RecordTables records_;
    OnlineBookings onlineBookings_;
};

// The concerns over an engine's database `D`, which they reach through its
// session `S`, with its read scope `R` (made from the database); the
// engine's store adds its probe and sizes.
template <class D, class S, class R>
class EngineStore : public ConcernStore {
public:
    explicit EngineStore(std::shared_ptr<D> db)
        : ConcernStore(std::make_unique<S>(*db)), db_(std::move(db)) {}

    std::unique_ptr<ReadScope> readScope() override { return std::make_unique<Held>(*db_); }
    const WriteStats& writeStats() const override { return db_->writeStats(); }

    D& database() { return *db_; }

protected:
    std::shared_ptr<D> db_;

private:
    class Held final : public ReadScope {
    public:
        explicit Held(D& db) : reads_(db) {}

    private:
        R reads_;
    };
};

}  // namespace crm::db::sql
