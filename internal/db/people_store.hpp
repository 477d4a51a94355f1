#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

// A customer as a search or a pick offers her.
struct PersonMatch {
    std::int64_t customerID = 0;
    std::int64_t clientID = 0;
    std::string name;
    std::string phone;
    std::string clientName;
};

// What a customer's page shows of her beyond her history.
struct PersonDetails {
    std::int64_t customerID = 0;
    std::int64_t clientID = 0;
    std::string clientName;
    std::string name;
    std::string phone;
    std::string birthDate;
    std::string instagram;
    std::string notes;  // empty when none were written
};

// A change of a customer's contact, every field as it is to be stored.
struct ContactChange {
    std::string name;
    std::string phone;
    std::string birthDate;
    std::string instagram;
};

// The account's customers as people: found by part of a name or phone over
// an index of their terms, and their contact and notes.
class PeopleStore {
public:
    virtual ~PeopleStore() = default;

    // The account's customers matching `query` (see db/sql/search_terms.hpp)
    // read from the index, at most `limit`, by name; those written since
    // the index last caught up are found too.
    virtual Result<std::vector<PersonMatch>> search(std::int64_t accountID, std::string_view query,
                                                    std::int64_t limit) = 0;

    // One customer of the account; the no-rows error when she is not one.
    virtual Result<PersonDetails> person(std::int64_t accountID, std::int64_t customerID) = 0;

    // Stores the contact; the no-rows error when she is not the account's.
    virtual Err updateContact(std::int64_t accountID, std::int64_t customerID,
                              const ContactChange& change) = 0;

    // Stores her notes (empty removes them); the no-rows error when she is
    // not the account's.
    virtual Err saveNotes(std::int64_t accountID, std::int64_t customerID, std::string_view notes,
                          std::int64_t now) = 0;

    // Brings the index up to date for at most `batch` customers written
    // since it last did, in one write; how many it took.
    virtual Result<std::int64_t> catchUp(std::int64_t batch) = 0;

    // Marks every customer the index holds no term of as written, so that
    // catchUp indexes them: a file or database of an earlier release.
    virtual Err markUnindexed() = 0;
};

}  // namespace crm::db
