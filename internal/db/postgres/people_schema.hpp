#pragma once

#include <string>

namespace crm::db::postgres {

// The tables of customers as people (their notes, the search's terms and
// the customers written since), and the triggers that keep the search's
// list of those up to date whatever program writes a customer.
extern const std::string kPeopleSchema;

}  // namespace crm::db::postgres
