#pragma once

#include <string>

namespace crm::commands {

// `crm backup [--db PATH] DEST`: copies the live database (`defaultDb`
// unless --db names another) into DEST and says how large the copy is and
// how long it took. 0 when done, 1 when the copy failed, 2 on a malformed
// command line (with `usage` after the complaint).
int backup(int argc, char** argv, const std::string& defaultDb, const std::string& usage);

}  // namespace crm::commands
