#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "internal/db/agenda_store.hpp"
#include "internal/db/settings_store.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"
#include "internal/web/router.hpp"

namespace crm::handlers {

// What the agenda, the calendar feed and the settings page work with, built
// once at start-up: their stores and the clock that says what "today" is.
struct AgendaServices {
    std::shared_ptr<db::SettingsStore> settings;
    std::shared_ptr<db::AgendaStore> agenda;
    // Unix seconds now: the wall clock, or a fixed instant given at start-up.
    std::function<std::int64_t()> now;
};

// A handler that works with the agenda's services.
using AgendaHandler = void (*)(const AgendaServices& app, web::ResponseWriter& w, web::Request& r);

// `handler` bound to `app`.
web::Handler with(std::shared_ptr<const AgendaServices> app, AgendaHandler handler);

}  // namespace crm::handlers
