#pragma once

#include <string>

namespace crm::db::sqlite {

// The tables of customers as people (their notes, the search's terms and
// the customers written since) and the triggers that keep the search's
// list of those up to date whatever program writes a customer, each
// created only where it is missing.
extern const std::string kPeopleSchema;

}  // namespace crm::db::sqlite
