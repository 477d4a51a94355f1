#pragma once

#include <string>

#include "internal/db/people_store.hpp"
#include "internal/db/sql/session.hpp"

namespace crm::db::sql {

// Customers as people: the search over their terms (db/sql/search_index.hpp),
// their contact and notes, each kept to the account through clients.
class People final : public PeopleStore {
public:
    explicit People(Database& db);

    Result<std::vector<PersonMatch>> search(std::int64_t accountID, std::string_view query,
                                            std::int64_t limit) override;
    Result<PersonDetails> person(std::int64_t accountID, std::int64_t customerID) override;
    Err updateContact(std::int64_t accountID, std::int64_t customerID,
                      const ContactChange& change) override;
    Err saveNotes(std::int64_t accountID, std::int64_t customerID, std::string_view notes,
                  std::int64_t now) override;
    Result<std::int64_t> catchUp(std::int64_t batch) override;
    Err markUnindexed() override;

private:
    Database& db_;
    std::string indexed_;
    std::string stale_;
    std::string findCustomer_;
};

}  // namespace crm::db::sql
