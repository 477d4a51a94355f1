#pragma once

#include <string>
#include <vector>

#include "internal/db/agenda_store.hpp"
#include "internal/db/sql/session.hpp"

namespace crm::db::sql {

// The indexes that keep each agenda's reads to the days it shows, spelled
// with the dialect's own expressions, the very ones the statements filter
// on, so that each engine's planner can match them: the appointments whose
// plan date is no date (few, counted on every agenda, and no entry at all
// for the others), and each business's customers by the month and day of
// their birth. Each is created only where it is missing.
std::vector<std::string> agendaIndexes(const Dialect& d);

// The agenda's reads and its two writes (status, reminder sent) over the
// record tables, each kept to the account through clients.account_id.
class Agenda final : public AgendaStore {
public:
    explicit Agenda(Database& db);

    Result<std::vector<Appointment>> appointments(std::int64_t accountID, std::int64_t clientID,
                                                  std::string_view first, std::string_view last,
                                                  std::int64_t limit) override;
    Result<std::int64_t> undatedCount(std::int64_t accountID, std::int64_t clientID) override;
    Result<Appointment> appointment(std::int64_t accountID, std::int64_t scheduleID) override;
    Err setStatus(std::int64_t accountID, std::int64_t scheduleID,
                  std::string_view status) override;
    Err recordReminder(std::int64_t accountID, std::int64_t scheduleID, std::int64_t now) override;
    // Looks in the first two ranges only.
    Result<std::vector<BirthdayCustomer>> birthdays(std::int64_t accountID, std::int64_t clientID,
                                                    const std::vector<MonthDayRange>& ranges,
                                                    std::int64_t limit) override;
    Result<std::vector<ClientChoice>> clients(std::int64_t accountID, std::int64_t limit) override;

private:
    Database& db_;
    std::string appointments_;
    std::string undated_;
    std::string appointment_;
    std::string reminder_;
    std::string birthdays_;
    std::string clients_;
};

}  // namespace crm::db::sql
