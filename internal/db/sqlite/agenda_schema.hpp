#pragma once

#include <string>

namespace crm::db::sqlite {

// The agenda's tables (account settings, reminders sent) and the indexes its
// pages read through, each created only where it is missing.
extern const std::string kAgendaSchema;

}  // namespace crm::db::sqlite
