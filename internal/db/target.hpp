#pragma once

#include <string>
#include <string_view>

namespace crm::db {

// Whether `--db` names a PostgreSQL database (a postgresql:// or
// postgres:// URI) rather than a SQLite file.
bool isPostgresTarget(std::string_view target);

// `target` as it may be shown: a URI without the password of its user part
// or of a password parameter; a file path as it is.
std::string shownTarget(std::string_view target);

}  // namespace crm::db
