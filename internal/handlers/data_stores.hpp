#pragma once

#include <functional>

#include "internal/db/erasure_store.hpp"
#include "internal/db/export_store.hpp"
#include "internal/db/history_store.hpp"
#include "internal/db/report_store.hpp"
#include "internal/web/router.hpp"

namespace crm::handlers {

// The stores behind the reports, the exports and the erasures, built once at
// start-up.
struct DataStores {
    db::ReportStore& reports;
    db::ExportStore& exports;
    db::HistoryStore& history;
    db::ErasureStore& erasure;
};

using DataHandler = void (*)(DataStores& stores, web::ResponseWriter& w, web::Request& r);

// `handler` bound to `stores`, which must outlive it.
inline web::Handler with(DataStores& stores, DataHandler handler) {
    return [&stores, handler](web::ResponseWriter& w, web::Request& r) { handler(stores, w, r); };
}

}  // namespace crm::handlers
