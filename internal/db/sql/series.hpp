#pragma once

#include <string>

#include "internal/db/series_store.hpp"
#include "internal/db/sql/session.hpp"

namespace crm::db::sql {

// Series in the series table, their occurrences ordinary scheduling rows
// linked through series_appointments, each kept to its account through
// clients.account_id.
class Series final : public SeriesStore {
public:
    explicit Series(Database& db);

    Result<SeriesAppointment> appointment(std::int64_t accountID, std::int64_t scheduleID) override;
    Result<std::vector<OtherAppointment>> onDays(std::int64_t accountID, std::int64_t clientID,
                                                 const std::vector<std::string>& days,
                                                 std::int64_t except) override;
    Result<std::int64_t> create(std::int64_t accountID, const NewSeries& series) override;
    Result<std::vector<SeriesAppointment>> occurrences(std::int64_t accountID,
                                                       std::int64_t seriesID) override;
    Result<SeriesChanged> change(std::int64_t accountID, std::int64_t scheduleID,
                                 const SeriesChange& change) override;
    Result<std::vector<SeriesMark>> marks(std::int64_t accountID, std::int64_t clientID,
                                          std::string_view first, std::string_view last) override;

private:
    Database& db_;
    std::string columns_;
    std::string appointment_;
    std::string lockedAppointment_;
    std::string occurrences_;
    std::string insertSeries_;
    std::string insertOccurrence_;
    std::string marks_;
};

}  // namespace crm::db::sql
