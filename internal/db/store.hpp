#pragma once

#include <memory>
#include <type_traits>

#include "internal/db/account_store.hpp"
#include "internal/db/agenda_store.hpp"
#include "internal/db/erasure_store.hpp"
#include "internal/db/export_store.hpp"
#include "internal/db/history_store.hpp"
#include "internal/db/record_store.hpp"
#include "internal/db/records.hpp"
#include "internal/db/report_store.hpp"
#include "internal/db/session_store.hpp"
#include "internal/db/settings_store.hpp"

namespace crm::db {

// Held while a request reads: until it ends, the calling thread's reads see
// one state of the data. Writes on the thread meanwhile fail at once.
class ReadScope {
public:
    virtual ~ReadScope() = default;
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

    // The records of kind T.
    template <class T>
    RecordStore<T>& records() {
        return recordsOf(std::type_identity<T>{});
    }

    // Opens the calling thread's read scope; nested scopes add nothing.
    virtual std::unique_ptr<ReadScope> readScope() = 0;

protected:
    virtual RecordStore<Client>& recordsOf(std::type_identity<Client>) = 0;
    virtual RecordStore<Customer>& recordsOf(std::type_identity<Customer>) = 0;
    virtual RecordStore<Service>& recordsOf(std::type_identity<Service>) = 0;
    virtual RecordStore<Schedule>& recordsOf(std::type_identity<Schedule>) = 0;
    virtual RecordStore<Payment>& recordsOf(std::type_identity<Payment>) = 0;
    virtual RecordStore<Question>& recordsOf(std::type_identity<Question>) = 0;
    virtual RecordStore<Answer>& recordsOf(std::type_identity<Answer>) = 0;
};

}  // namespace crm::db
