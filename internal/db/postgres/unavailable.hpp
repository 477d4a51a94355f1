#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/db/agenda_store.hpp"
#include "internal/db/settings_store.hpp"

namespace crm::db::postgres {

// The stores whose queries have not been written for PostgreSQL yet: every
// call fails as the storage being unable to serve, so that their pages
// answer 503 with a plain reason instead of the server refusing to start.
Error unavailable();

class UnavailableSettings final : public SettingsStore {
public:
    Result<AccountSettings> settings(std::int64_t) override { return unavailable(); }
    Err save(std::int64_t, const AccountSettings&, std::int64_t) override { return unavailable(); }
    Err replaceFeedToken(std::int64_t, std::string_view, std::int64_t) override {
        return unavailable();
    }
    Result<std::int64_t> accountOfFeed(std::string_view) override { return unavailable(); }
};

class UnavailableAgenda final : public AgendaStore {
public:
    Result<std::vector<Appointment>> appointments(std::int64_t, std::int64_t, std::string_view,
                                                  std::string_view, std::int64_t) override {
        return unavailable();
    }
    Result<std::int64_t> undatedCount(std::int64_t, std::int64_t) override { return unavailable(); }
    Result<Appointment> appointment(std::int64_t, std::int64_t) override { return unavailable(); }
    Err setStatus(std::int64_t, std::int64_t, std::string_view) override { return unavailable(); }
    Err recordReminder(std::int64_t, std::int64_t, std::int64_t) override { return unavailable(); }
    Result<std::vector<BirthdayCustomer>> birthdays(std::int64_t, std::int64_t,
                                                    const std::vector<MonthDayRange>&,
                                                    std::int64_t) override {
        return unavailable();
    }
    Result<std::vector<ClientChoice>> clients(std::int64_t, std::int64_t) override {
        return unavailable();
    }
};

}  // namespace crm::db::postgres
