#pragma once

namespace crm::commands {

// crm copy-data --from FILE --to URI: copies a SQLite file into an empty
// PostgreSQL database, in one transaction; 0 when done, 1 (with one line)
// when not, 2 on a malformed command line.
int copyData(int argc, char** argv);

}  // namespace crm::commands
