#pragma once

#include <string>

namespace crm::db::sqlite {

// The tables of regular customers (PIX settings per client, series of
// appointments, packages of sessions) and their indexes, each created only
// where it is missing.
extern const std::string kRegularsSchema;

}  // namespace crm::db::sqlite
