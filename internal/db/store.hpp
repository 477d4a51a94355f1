#pragma once

#include <cstdint>
#include <memory>

#include "internal/db/account_store.hpp"
#include "internal/db/agenda_store.hpp"
#include "internal/db/booking_store.hpp"
#include "internal/db/erasure_store.hpp"
#include "internal/db/error.hpp"
#include "internal/db/export_store.hpp"
#include "internal/db/history_store.hpp"
#include "internal/db/online_booking_store.hpp"
#include "internal/db/package_store.hpp"
#include "internal/db/people_store.hpp"
#include "internal/db/pix_store.hpp"
#include "internal/db/record_store.hpp"
#include "internal/db/records.hpp"
#include "internal/db/report_store.hpp"
#include "internal/db/series_store.hpp"
#include "internal/db/session_store.hpp"
#include "internal/db/settings_store.hpp"
#include "internal/db/write_stats.hpp"

namespace crm::db {

// Held while a request reads: until it ends, the calling thread's reads see
// one state of the data. Writes on the thread meanwhile fail at once.
class ReadScope {
public:
    virtual ~ReadScope() = default;
};

// Bytes the store holds on disk now: its data and its log of recent
// writes not yet folded into the data.
struct StoreSizes {
    std::uint64_t data = 0;
    std::uint64_t log = 0;
};

// Everything the application stores, one interface per concern; each
// storage engine implements it in a folder of its own. Safe for use from
// every thread at once.
class Store {
public:
    virtual ~Store() = default;

    virtual AccountStore& accounts() = 0;
    virtual SessionStore& sessions() = 0;
    virtual ReportStore& reports() = 0;
    virtual ExportStore& exports() = 0;
    virtual HistoryStore& history() = 0;
    virtual ErasureStore& erasure() = 0;
    virtual SettingsStore& settings() = 0;
    virtual AgendaStore& agenda() = 0;
    virtual OnlineBookingStore& onlineBookings() = 0;
    virtual PixStore& pix() = 0;
    virtual SeriesStore& series() = 0;
    virtual PackageStore& packages() = 0;
    virtual PeopleStore& people() = 0;
    virtual BookingStore& booking() = 0;

    // The records of kind T.
    template <class T>
    RecordStore<T> records() {
        return RecordStore<T>(recordEngine());
    }

    // Opens the calling thread's read scope; nested scopes add nothing.
    virtual std::unique_ptr<ReadScope> readScope() = 0;

    // Nothing when a read, a round through the writes and a check of the
    // room left for them succeed; else why not. May wait for other writes.
    virtual Err probe() = 0;

    // What the store holds on disk now; a size that cannot be read is 0.
    virtual StoreSizes sizes() const = 0;

    // What the writes have committed since the store opened.
    virtual const WriteStats& writeStats() const = 0;

protected:
    // What the records of every kind are stored through.
    virtual RecordEngine& recordEngine() = 0;
};

}  // namespace crm::db
