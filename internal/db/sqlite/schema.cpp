#include "internal/db/sqlite/schema.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "internal/db/sql/agenda.hpp"
#include "internal/db/sqlite/agenda_schema.hpp"
#include "internal/db/sqlite/booking_schema.hpp"
#include "internal/db/sqlite/owner_schema.hpp"
#include "internal/db/sqlite/people_schema.hpp"
#include "internal/db/sqlite/regulars_schema.hpp"
#include "internal/db/sqlite/sql_database.hpp"

namespace crm::db::sqlite {

const std::string kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts (
    account_id INTEGER PRIMARY KEY AUTOINCREMENT,
    email TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    password TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
    session_id TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL,
    expires INTEGER NOT NULL,
    FOREIGN KEY (account_id) REFERENCES accounts(account_id)
);
CREATE TABLE IF NOT EXISTS clients (
    client_id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    phone TEXT,
    email TEXT,
    address TEXT,
    notes TEXT,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (account_id) REFERENCES accounts(account_id)
);
CREATE TABLE IF NOT EXISTS customers (
    customer_id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    phone TEXT,
    birth_date TEXT,
    instagram TEXT,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (client_id) REFERENCES clients(client_id)
);
CREATE TABLE IF NOT EXISTS services (
    service_id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    price REAL,
    description TEXT,
    duration TEXT,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (client_id) REFERENCES clients(client_id)
);
CREATE TABLE IF NOT EXISTS scheduling (
    schedule_id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_id INTEGER NOT NULL,
    customer_id INTEGER NOT NULL,
    service_id INTEGER NOT NULL,
    plan_date TEXT,
    time TEXT,
    status TEXT DEFAULT 'pending',
    created_at INTEGER NOT NULL,
    FOREIGN KEY (client_id) REFERENCES clients(client_id),
    FOREIGN KEY (customer_id) REFERENCES customers(customer_id),
    FOREIGN KEY (service_id) REFERENCES services(service_id)
);
CREATE TABLE IF NOT EXISTS payments (
    payment_id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_id INTEGER NOT NULL,
    customer_id INTEGER NOT NULL,
    schedule_id INTEGER,
    has_paid INTEGER DEFAULT 0,
    amount REAL,
    payment_date TEXT,
    payment_method TEXT,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (client_id) REFERENCES clients(client_id),
    FOREIGN KEY (customer_id) REFERENCES customers(customer_id),
    FOREIGN KEY (schedule_id) REFERENCES scheduling(schedule_id)
);
CREATE TABLE IF NOT EXISTS questions (
    question_id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_id INTEGER NOT NULL,
    customer_id INTEGER NOT NULL,
    question TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    status TEXT DEFAULT 'pending',
    created_at INTEGER NOT NULL,
    FOREIGN KEY (client_id) REFERENCES clients(client_id),
    FOREIGN KEY (customer_id) REFERENCES customers(customer_id)
);
CREATE TABLE IF NOT EXISTS answers (
    answer_id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_id INTEGER NOT NULL,
    question_id INTEGER NOT NULL,
    answer TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    status TEXT DEFAULT 'active',
    created_at INTEGER NOT NULL,
    FOREIGN KEY (client_id) REFERENCES clients(client_id),
    FOREIGN KEY (question_id) REFERENCES questions(question_id)
);
)";

// Every page is scoped to an account through clients.account_id and the
// client_id of each kind; without these a page reads every account's rows.
// Each list's index holds its scoping column, then its ordering column, then
// the record's id (so rows with equal order keep the order of their ids, as
// a plain two-column index gave them) and then every other column the list
// reads. The engine therefore reads each client's rows newest first, stops
// once the page is full, and takes every listed value from the index without
// looking up the table row: on a page of 20, those lookups were about a
// quarter of each list's time. The answers' index serves the answers list's
// join from each question the same way. Earlier versions' indexes are
// prefixes of these and would only compete with them in the planner, so they
// go once these exist. Appointments by customer also hold the day and the
// business, so that a customer's last appointment is one step down the
// index rather than a read of all of theirs (the report's customers to bring
// back asks that of every customer of the account). Payments by business in
// the order of their ids let an export read its batches one business at a
// time without sorting everything after the batch before.
const std::string kIndexes = R"(
CREATE INDEX IF NOT EXISTS clients_account_list
    ON clients (account_id, created_at, client_id, name, phone, email, address, notes);
CREATE INDEX IF NOT EXISTS sessions_account_id ON sessions (account_id);
CREATE INDEX IF NOT EXISTS customers_client_list
    ON customers (client_id, created_at, customer_id, name, phone, birth_date, instagram);
CREATE INDEX IF NOT EXISTS services_client_list
    ON services (client_id, created_at, service_id, name, price, description, duration);
CREATE INDEX IF NOT EXISTS scheduling_client_list
    ON scheduling (client_id, plan_date, schedule_id, customer_id, service_id, time, status,
                   created_at);
CREATE INDEX IF NOT EXISTS scheduling_customer_day
    ON scheduling (customer_id, plan_date, client_id);
CREATE INDEX IF NOT EXISTS payments_client_export ON payments (client_id);
CREATE INDEX IF NOT EXISTS payments_client_list
    ON payments (client_id, created_at, payment_id, customer_id, schedule_id, has_paid, amount,
                 payment_date, payment_method);
CREATE INDEX IF NOT EXISTS questions_client_list
    ON questions (client_id, created_at, question_id, customer_id, question, timestamp, status);
CREATE INDEX IF NOT EXISTS answers_client_id ON answers (client_id);
CREATE INDEX IF NOT EXISTS answers_question_list
    ON answers (question_id, created_at, answer_id, client_id, answer, timestamp, status);
DROP INDEX IF EXISTS clients_account_id;
DROP INDEX IF EXISTS customers_client_id;
DROP INDEX IF EXISTS services_client_id;
DROP INDEX IF EXISTS scheduling_client_id;
DROP INDEX IF EXISTS payments_client_id;
DROP INDEX IF EXISTS questions_client_id;
DROP INDEX IF EXISTS answers_question_id;
DROP INDEX IF EXISTS clients_account_created;
DROP INDEX IF EXISTS customers_client_created;
DROP INDEX IF EXISTS services_client_created;
DROP INDEX IF EXISTS scheduling_client_plan_date;
DROP INDEX IF EXISTS payments_client_created;
DROP INDEX IF EXISTS questions_client_created;
DROP INDEX IF EXISTS answers_question_created;
DROP INDEX IF EXISTS scheduling_customer_id;
)";

std::string reportIndexes() {
    return "CREATE INDEX IF NOT EXISTS payments_client_day ON payments (client_id, " +
           dialect().reportDay("") + ", has_paid, amount, customer_id, schedule_id);\n";
}

namespace {

Error wrap(std::string_view what, const Error& cause) {
    return Error{std::string(what) + cause.text, cause.code, cause.fault};
}

// Everything before the last slash, or "." when there is none.
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Like `mkdir -p` with mode 0755 (before the umask); an existing directory is
// not an error, an existing file in its place is.
Err createDirectories(const std::string& dir) {
    std::string prefix;
    std::size_t pos = 0;
    while (pos <= dir.size()) {
        const auto slash = dir.find('/', pos);
        const auto end = slash == std::string::npos ? dir.size() : slash;
        prefix = dir.substr(0, end);
        pos = end + 1;
        if (prefix.empty() || prefix == "." || prefix == "..") continue;
        if (::mkdir(prefix.c_str(), 0755) == 0) continue;
        const int code = errno;
        struct stat st {};
        if (code == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        const int reported = code == EEXIST ? ENOTDIR : code;
        return plainError("mkdir " + prefix + ": " + std::strerror(reported));
    }
    return std::nullopt;
}

// A file the process may read but not write opens read-only without
// complaint, and then every write fails while pages still show: refuse to
// start instead. Writes also need the directory, where the -wal and -shm
// files are made beside the file.
Err checkWritable(const std::string& path) {
    const auto dir = directoryOf(path);
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) != 0) {
        return plainError("cannot write directory " + dir +
                          " (it holds the -wal and -shm files): " + std::strerror(errno));
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return plainError("cannot write database file " + path + ": " + std::strerror(errno));
    }
    return std::nullopt;
}

// Runs an ALTER TABLE ... ADD COLUMN that a file made by an earlier release
// needs and a newer file already has.
Err addColumn(Database& handle, const char* alter) {
    auto result = handle.exec(alter);
    if (!result && result.error().text.find("duplicate column name") == std::string::npos) {
        return result.err();
    }
    return std::nullopt;
}

}  // namespace

Result<std::shared_ptr<Database>> Init(const std::string& path, OpenOptions options) {
    if (auto err = createDirectories(directoryOf(path))) {
        return wrap("failed to create data directory: ", *err);
    }
    if (auto err = checkWritable(path)) return *err;
    auto handle = std::make_shared<Database>(path, options);
    {
        auto lease = handle->acquire();
        if (!lease) return wrap("failed to ping database: ", lease.error());
        if (sqlite3_db_readonly(lease->handle(), "main") == 1) {
            return plainError("cannot write database file " + path + ": opened read-only");
        }
        auto ping = handle->exec("SELECT 1");
        if (!ping) return wrap("failed to ping database: ", ping.error());
    }
    if (auto err = handle->execScript(kSchema)) {
        return wrap("failed to create schema: ", *err);
    }
    if (auto err = migrate(*handle)) return wrap("failed to migrate: ", *err);
    // The connections of the set-up may have opened the file before it was
    // in WAL mode, and would open the -wal file only at their next read.
    handle->closeIdle();
    return handle;
}

Err migrate(Database& handle) {
    // The journal mode is kept in the file: set once, every later connection
    // of every process uses the log.
    auto row = handle.queryRow<std::string>("PRAGMA journal_mode=WAL", {});
    if (!row) return row.err();
    const std::string& mode = std::get<0>(*row);
    if (mode != "wal") return plainError("journal mode stays " + mode + ", not wal");

    if (Err err = addColumn(handle, "ALTER TABLE clients ADD COLUMN account_id INTEGER")) {
        return err;
    }
    if (Err err = handle.execScript(kIndexes)) return err;
    if (Err err = migrateOwners(handle)) return err;
    if (Err err = handle.execScript(kAgendaSchema)) return err;
    for (const std::string& index : sql::agendaIndexes(dialect())) {
        if (Err err = handle.execScript(index)) return err;
    }
    if (Err err = handle.execScript(kBookingSchema)) return err;
    if (Err err = handle.execScript(kRegularsSchema)) return err;
    if (Err err = addColumn(handle, "ALTER TABLE account_settings ADD COLUMN language TEXT")) {
        return err;
    }
    return handle.execScript(kPeopleSchema);
}

}  // namespace crm::db::sqlite
