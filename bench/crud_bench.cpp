// Micro-benchmarks of the storage layer against hand-written SQLite calls.
//
// Every iteration runs the same statement text on the same file three ways,
// in rotating order: through crm::db (pooled connection, the statement that
// connection kept from the last use of the same text, values bound from a
// variant, rows read with NULL checks); through the bare C API on a
// connection opened with the same flags and pragmas, preparing the statement
// on every call; and through the bare API with one statement prepared once
// and reset after each use, which is what the layer's kept statements come
// down to. The summary prints the layer's time over the bare one.
//
// Also here: the reference rates that bench/run compares the server with
// (one core's bcrypt rate, the engine's own autocommit insert rate), and the
// customer page of one account among a thousand others against the same page
// of that account alone (scoped_list_customers, run only when named).
//
// Scratch files go to a fresh directory under $TMPDIR (or /tmp), removed on
// exit. Without options each benchmark is repeated five times in random order
// and the medians are reported; any --benchmark_* option given overrides the
// matching default.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/auth/password.hpp"
#include "internal/db/record_store.hpp"
#include "internal/db/sql/records.hpp"
#include "internal/db/sqlite/schema.hpp"
#include "internal/db/sqlite/sql_database.hpp"

namespace {

using namespace crm;

// The statements as the SQLite store builds them: the customer page of an account
// (client filter off), a new customer, and a new client as the clients page
// adds one. Checked against what the layer really runs before measuring.
constexpr std::string_view kListCustomersSql =
    "SELECT customer_id, client_id, name, phone, birth_date, instagram, created_at "
    "FROM customers WHERE account_id = ? AND client_id IN (SELECT client_id FROM clients WHERE "
    "account_id = ? AND client_id = customers.client_id) ORDER BY created_at DESC LIMIT ? OFFSET ?";
// An insert checks its owner inside itself, so the owner's id is bound once
// more at the end (7 for a customer, 8 for a client).
constexpr std::string_view kInsertCustomerSql =
    "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
    "SELECT ?, ?, ?, ?, ?, ? WHERE EXISTS (SELECT 1 FROM clients c JOIN accounts a "
    "ON a.account_id = c.account_id WHERE c.client_id = ?)";
constexpr std::string_view kInsertClientSql =
    "INSERT INTO clients (account_id, name, phone, email, address, notes, created_at) "
    "SELECT ?, ?, ?, ?, ?, ?, ? WHERE EXISTS (SELECT 1 FROM accounts a WHERE a.account_id = ?)";

constexpr int kSeedCustomers = 1000;
constexpr int kOtherAccounts = 1000;
constexpr std::int64_t kPageSize = 20;
constexpr std::int64_t kSeedTime = 1'700'000'000;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "crud_bench: %s\n", what.c_str());
    std::exit(1);
}

// A connection opened the way internal/db/connection.cpp opens one.
sqlite3* openBare(const std::string& path) {
    sqlite3* conn = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &conn, flags, nullptr) != SQLITE_OK) {
        die("open " + path + ": " + sqlite3_errmsg(conn));
    }
    sqlite3_extended_result_codes(conn, 1);
    if (sqlite3_exec(conn, "pragma BUSY_TIMEOUT(5000)", nullptr, nullptr, nullptr) != SQLITE_OK) {
        die("busy timeout: " + std::string(sqlite3_errmsg(conn)));
    }
    return conn;
}

void execOrDie(sqlite3* conn, const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(conn, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        const std::string text = msg != nullptr ? msg : "unknown failure";
        sqlite3_free(msg);
        die(std::string(sql) + ": " + text);
    }
}

// Runs `sql` on every connection the pool holds now, and on enough new ones
// that a single-threaded caller always gets a configured one back.
void execOnPool(db::sqlite::Database& pool, const char* sql) {
    std::vector<db::sqlite::Lease> held;
    for (int i = 0; i < 4; ++i) {
        auto lease = pool.acquire();
        if (!lease) die("acquire: " + lease.error().text);
        execOrDie(lease->handle(), sql);
        held.push_back(std::move(*lease));
    }
}

// The record statements over one pooled database, as the store runs them.
struct Records {
    explicit Records(db::sqlite::Database& db) : sql(db), engine(sql) {}
    db::sqlite::SqlDatabase sql;
    db::sql::RecordTables engine;
};

// One database file, reached both through the layer and through a bare
// connection of its own.
struct Store {
    std::string path;
    std::shared_ptr<db::sqlite::Database> layer;
    std::unique_ptr<Records> tables;  // the layer's record statements
    sqlite3* bare = nullptr;
    // The kept-statement variant's own connection: each side then finds its
    // page cache invalidated by another connection's write, as the others do.
    sqlite3* keptConn = nullptr;
    std::int64_t accountID = 0;
    std::int64_t clientID = 0;
};

// Creates the file with the server's schema, one account and one client;
// `synchronous` is applied to every connection of both sides.
Store openStore(const std::string& path, const char* synchronous) {
    Store s;
    s.path = path;
    // The layer first: it configures the library, which only works before
    // the first connection of the process opens.
    auto handle = db::sqlite::Init(path);
    if (!handle) die("init " + path + ": " + handle.error().text);
    s.layer = std::move(*handle);
    s.tables = std::make_unique<Records>(*s.layer);
    execOnPool(*s.layer, synchronous);
    s.bare = openBare(path);
    execOrDie(s.bare, synchronous);
    s.keptConn = openBare(path);
    execOrDie(s.keptConn, synchronous);

    execOrDie(s.bare,
              "INSERT INTO accounts (email, name, password, created_at) "
              "VALUES ('bench@example.com', 'Bench', 'x', 1700000000)");
    s.accountID = sqlite3_last_insert_rowid(s.bare);
    const std::string client = "INSERT INTO clients (account_id, name, created_at) VALUES (" +
                               std::to_string(s.accountID) + ", 'Bench Studio', 1700000000)";
    execOrDie(s.bare, client.c_str());
    s.clientID = sqlite3_last_insert_rowid(s.bare);
    return s;
}

void seedCustomers(const Store& s, int count) {
    execOrDie(s.bare, "BEGIN");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(s.bare, kInsertCustomerSql.data(),
                       static_cast<int>(kInsertCustomerSql.size()), &stmt, nullptr);
    for (int i = 0; i < count; ++i) {
        const std::string name = "Customer " + std::to_string(i);
        const std::string phone = "+1 555 " + std::to_string(100000 + i);
        const std::string insta = "@customer" + std::to_string(i);
        sqlite3_bind_int64(stmt, 1, s.clientID);
        sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, "1990-04-12", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 5, insta.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 6, kSeedTime + i);
        sqlite3_bind_int64(stmt, 7, s.clientID);
        if (sqlite3_step(stmt) != SQLITE_DONE) die("seed: " + std::string(sqlite3_errmsg(s.bare)));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    execOrDie(s.bare, "COMMIT");
}

// How the accounts' rows lie in the file: each account's in one run (added
// in a burst), or spread round by round across all accounts (added a few a
// day over months), which puts each of an account's rows on its own page.
enum class Layout { kRuns, kSpread };

// Gives the store's account `perAccount` customers among `accounts` other
// accounts of one client each with as many customers.
void seedAccounts(const Store& s, int accounts, int perAccount, Layout layout) {
    execOrDie(s.bare, "BEGIN");
    std::vector<std::int64_t> clientIDs;
    for (int a = 0; a < accounts; ++a) {
        if (a == accounts / 2) clientIDs.push_back(s.clientID);
        const std::string account =
            "INSERT INTO accounts (email, name, password, created_at) "
            "VALUES ('other" +
            std::to_string(a) + "@example.com', 'Other', 'x', 1700000000)";
        execOrDie(s.bare, account.c_str());
        const std::string client = "INSERT INTO clients (account_id, name, created_at) VALUES (" +
                                   std::to_string(sqlite3_last_insert_rowid(s.bare)) +
                                   ", 'Other Studio', 1700000000)";
        execOrDie(s.bare, client.c_str());
        clientIDs.push_back(sqlite3_last_insert_rowid(s.bare));
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(s.bare, kInsertCustomerSql.data(),
                       static_cast<int>(kInsertCustomerSql.size()), &stmt, nullptr);
    const std::size_t total = clientIDs.size() * static_cast<std::size_t>(perAccount);
    for (std::size_t n = 0; n < total; ++n) {
        const std::size_t perClient = static_cast<std::size_t>(perAccount);
        const std::size_t c = layout == Layout::kSpread ? n % clientIDs.size() : n / perClient;
        const std::size_t i = layout == Layout::kSpread ? n / clientIDs.size() : n % perClient;
        const std::string name = "Customer " + std::to_string(i);
        {
            sqlite3_bind_int64(stmt, 1, clientIDs[c]);
            sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 3, "+1 555 0100", -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 4, "1990-04-12", -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 5, "@customer", -1, SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 6, kSeedTime + static_cast<std::int64_t>(i));
            sqlite3_bind_int64(stmt, 7, clientIDs[c]);
            if (sqlite3_step(stmt) != SQLITE_DONE) {
                die("seed: " + std::string(sqlite3_errmsg(s.bare)));
            }
            sqlite3_reset(stmt);
        }
    }
    sqlite3_finalize(stmt);
    execOrDie(s.bare, "COMMIT");
}

// --- the statements the layer really runs -----------------------------------

// Records each statement text but the transaction and savepoint statements
// that wrap every write. The engine also reports each trigger program a
// statement starts, with a comment ("-- TRIGGER name") for its text: those
// are part of the statement that fired them, not runs of their own.
int recordText(unsigned type, void* out, void* stmt, void* traced) {
    if (type != SQLITE_TRACE_STMT) return 0;
    if (traced != nullptr && std::string_view(static_cast<const char*>(traced)).starts_with("--")) {
        return 0;
    }
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    const std::string_view text = sql != nullptr ? sql : "";
    for (std::string_view control : {"BEGIN", "SAVEPOINT", "RELEASE", "ROLLBACK", "COMMIT"}) {
        if (text.starts_with(control)) return 0;
    }
    static_cast<std::vector<std::string>*>(out)->emplace_back(text);
    return 0;
}

// The texts that `work` makes the layer prepare.
template <class Work>
std::vector<std::string> tracedTexts(db::sqlite::Database& pool, Work work) {
    std::vector<std::string> texts;
    auto traceAll = [&](bool on) {
        std::vector<db::sqlite::Lease> held;
        for (int i = 0; i < 4; ++i) {
            auto lease = pool.acquire();
            if (!lease) die("acquire: " + lease.error().text);
            if (on) {
                sqlite3_trace_v2(lease->handle(), SQLITE_TRACE_STMT, recordText, &texts);
            } else {
                sqlite3_trace_v2(lease->handle(), 0, nullptr, nullptr);
            }
            held.push_back(std::move(*lease));
        }
    };
    traceAll(true);
    work();
    traceAll(false);
    return texts;
}

void expectSameText(const std::vector<std::string>& traced, std::string_view ours,
                    const char* what) {
    if (traced.size() == 1 && traced.front() == ours) return;
    std::string seen;
    for (const auto& t : traced) seen += "\n  " + t;
    die(std::string(what) + ": the layer ran" + seen + "\nbut this benchmark runs\n  " +
        std::string(ours));
}

// --- bare versions -----------------------------------------------------------

std::string columnText(sqlite3_stmt* s, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    if (text == nullptr) return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}

// Steps a bound list statement into records; false on an engine failure.
bool readCustomers(sqlite3_stmt* stmt, std::vector<db::Customer>& out) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        db::Customer c;
        c.CustomerID = sqlite3_column_int64(stmt, 0);
        c.ClientID = sqlite3_column_int64(stmt, 1);
        c.Name = columnText(stmt, 2);
        c.Phone = columnText(stmt, 3);
        c.BirthDate = columnText(stmt, 4);
        c.Instagram = columnText(stmt, 5);
        c.CreatedAt = sqlite3_column_int64(stmt, 6);
        out.push_back(std::move(c));
    }
    return rc == SQLITE_DONE;
}

void bindList(sqlite3_stmt* stmt, std::int64_t accountID) {
    sqlite3_bind_int64(stmt, 1, accountID);
    sqlite3_bind_int64(stmt, 2, accountID);
    sqlite3_bind_int64(stmt, 3, kPageSize);
    sqlite3_bind_int64(stmt, 4, 0);
}

std::vector<db::Customer> bareListCustomers(sqlite3* conn, std::int64_t accountID, bool& ok) {
    std::vector<db::Customer> rows;
    sqlite3_stmt* stmt = nullptr;
    ok =
        sqlite3_prepare_v2(conn, kListCustomersSql.data(),
                           static_cast<int>(kListCustomersSql.size()), &stmt, nullptr) == SQLITE_OK;
    if (ok) {
        bindList(stmt, accountID);
        ok = readCustomers(stmt, rows);
    }
    sqlite3_finalize(stmt);
    return rows;
}

void bindText(sqlite3_stmt* stmt, int i, const std::string& v) {
    sqlite3_bind_text(stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

void bindCustomer(sqlite3_stmt* stmt, const db::Customer& c) {
    sqlite3_bind_int64(stmt, 1, c.ClientID);
    bindText(stmt, 2, c.Name);
    bindText(stmt, 3, c.Phone);
    bindText(stmt, 4, c.BirthDate);
    bindText(stmt, 5, c.Instagram);
    sqlite3_bind_int64(stmt, 6, c.CreatedAt);
    sqlite3_bind_int64(stmt, 7, c.ClientID);
}

// The new row's id, or 0 on failure.
std::int64_t bareCreateCustomer(sqlite3* conn, const db::Customer& c) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, kInsertCustomerSql.data(),
                           static_cast<int>(kInsertCustomerSql.size()), &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return 0;
    }
    bindCustomer(stmt, c);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? sqlite3_last_insert_rowid(conn) : 0;
}

db::Customer newCustomer(const Store& s) {
    db::Customer c;
    c.ClientID = s.clientID;
    c.Name = "Maria Oliveira";
    c.Phone = "+55 11 91234-5678";
    c.BirthDate = "1991-07-23";
    c.Instagram = "@maria.oliveira";
    c.CreatedAt = kSeedTime + kSeedCustomers;
    return c;
}

void fail(benchmark::State& state, const std::string& what) { state.SkipWithError(what.c_str()); }

// --- benchmarks --------------------------------------------------------------

// One call of one side; false on failure, with the reason in `why`.
struct Arm {
    const char* counter;  // mean microseconds per call are reported under this name
    std::function<bool(std::string& why)> call;
};

// Calls every arm once per iteration, rotating which goes first, and reports
// each arm's mean time per call and the first arm's over the second's as
// "ratio". Paired this way both sides meet the same disk and CPU weather,
// which separate benchmarks run seconds apart on a shared machine do not.
// Each arm runs once untimed first: a slow arm leaves room for few
// iterations, and one cold call (a connection opened, its schema read, the
// file's pages brought in) would then weigh on the other arms' means.
void paired(benchmark::State& state, std::vector<Arm>& arms) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> spent(arms.size(), Clock::duration::zero());
    std::size_t first = 0;
    std::string why;
    for (Arm& arm : arms) {
        if (!arm.call(why)) return fail(state, why);
    }
    for (auto _ : state) {
        for (std::size_t k = 0; k < arms.size(); ++k) {
            const std::size_t i = (first + k) % arms.size();
            const auto start = Clock::now();
            const bool ok = arms[i].call(why);
            spent[i] += Clock::now() - start;
            if (!ok) return fail(state, why);
        }
        first = (first + 1) % arms.size();
    }
    const auto n = static_cast<double>(state.iterations());
    for (std::size_t i = 0; i < arms.size(); ++i) {
        state.counters[arms[i].counter] =
            std::chrono::duration<double, std::micro>(spent[i]).count() / n;
    }
    state.counters["ratio"] = std::chrono::duration<double>(spent[0]).count() /
                              std::chrono::duration<double>(spent[1]).count();
}

// The customer page of the account: layer, bare, bare with a kept statement.
void listCustomers(benchmark::State& state, Store& s) {
    sqlite3_stmt* kept = nullptr;
    sqlite3_prepare_v3(s.keptConn, kListCustomersSql.data(),
                       static_cast<int>(kListCustomersSql.size()), SQLITE_PREPARE_PERSISTENT, &kept,
                       nullptr);
    std::vector<Arm> arms{
        {"layer_us",
         [&](std::string& why) {
             auto page = db::RecordStore<db::Customer>(s.tables->engine)
                             .list({.accountID = s.accountID}, {kPageSize, 0});
             if (!page) {
                 why = page.error().text;
                 return false;
             }
             if (page->size() != kPageSize) return false;
             benchmark::DoNotOptimize(page->data());
             return true;
         }},
        {"bare_us",
         [&](std::string& why) {
             bool ok = false;
             auto rows = bareListCustomers(s.bare, s.accountID, ok);
             why = sqlite3_errmsg(s.bare);
             benchmark::DoNotOptimize(rows.data());
             return ok && rows.size() == kPageSize;
         }},
        {"kept_stmt_us",
         [&](std::string& why) {
             std::vector<db::Customer> rows;
             bindList(kept, s.accountID);
             const bool ok = readCustomers(kept, rows);
             sqlite3_reset(kept);
             why = sqlite3_errmsg(s.keptConn);
             benchmark::DoNotOptimize(rows.data());
             return ok && rows.size() == kPageSize;
         }},
    };
    paired(state, arms);
    sqlite3_finalize(kept);
}

// The scope of a page: the customer page of an account in a file that also
// holds many other accounts' rows, against the same page in a file that holds
// the account alone, both through the layer, paired. The same statement
// with the indexes set aside, as a file made before they existed would run
// it, is timed apart afterwards: it reads the whole file, and paired with
// the others it would leave them cold caches to measure.
void scopedListCustomers(benchmark::State& state, Store& crowded, Store& alone) {
    std::string unindexed(kListCustomersSql);
    unindexed.replace(unindexed.find("FROM customers"), 14, "FROM customers NOT INDEXED");
    unindexed.replace(unindexed.find("FROM clients"), 12, "FROM clients NOT INDEXED");
    auto page = [](Store& s, std::string& why) {
        auto rows = db::RecordStore<db::Customer>(s.tables->engine)
                        .list({.accountID = s.accountID}, {kPageSize, 0});
        if (!rows) {
            why = rows.error().text;
            return false;
        }
        benchmark::DoNotOptimize(rows->data());
        return rows->size() == kPageSize;
    };
    std::vector<Arm> arms{
        {"crowded_us", [&](std::string& why) { return page(crowded, why); }},
        {"alone_us", [&](std::string& why) { return page(alone, why); }},
    };
    paired(state, arms);
    if (state.error_occurred()) return;

    constexpr int kUnindexedCalls = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kUnindexedCalls; ++i) {
        std::vector<db::Customer> rows;
        sqlite3_stmt* stmt = nullptr;
        bool ok =
            sqlite3_prepare_v2(crowded.bare, unindexed.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
        if (ok) {
            bindList(stmt, crowded.accountID);
            ok = readCustomers(stmt, rows);
        }
        sqlite3_finalize(stmt);
        if (!ok || rows.size() != kPageSize) return fail(state, sqlite3_errmsg(crowded.bare));
    }
    state.counters["crowded_unindexed_us"] =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count() /
        kUnindexedCalls;
}

// One new customer per call and side, all in the same table.
void createCustomers(benchmark::State& state, Store& s) {
    db::Customer viaLayer = newCustomer(s);
    db::Customer viaBare = newCustomer(s);
    db::Customer viaKept = newCustomer(s);
    sqlite3_stmt* kept = nullptr;
    sqlite3_prepare_v3(s.keptConn, kInsertCustomerSql.data(),
                       static_cast<int>(kInsertCustomerSql.size()), SQLITE_PREPARE_PERSISTENT,
                       &kept, nullptr);
    std::vector<Arm> arms{
        {"layer_us",
         [&](std::string& why) {
             viaLayer.CustomerID = 0;
             ++viaLayer.CreatedAt;
             if (auto err = db::RecordStore<db::Customer>(s.tables->engine).create(viaLayer)) {
                 why = err->text;
                 return false;
             }
             return viaLayer.CustomerID > 0;
         }},
        {"bare_us",
         [&](std::string& why) {
             ++viaBare.CreatedAt;
             viaBare.CustomerID = bareCreateCustomer(s.bare, viaBare);
             why = sqlite3_errmsg(s.bare);
             return viaBare.CustomerID > 0;
         }},
        {"kept_stmt_us",
         [&](std::string& why) {
             ++viaKept.CreatedAt;
             bindCustomer(kept, viaKept);
             const int rc = sqlite3_step(kept);
             sqlite3_reset(kept);
             why = sqlite3_errmsg(s.keptConn);
             return rc == SQLITE_DONE;
         }},
    };
    paired(state, arms);
    sqlite3_finalize(kept);
}

// The engine's own rate of one-row transactions for the statement that
// POST /clients runs, on a file with the server's settings.
void autocommitInsertClient(benchmark::State& state, Store& s) {
    const std::string name = "Bench Client";
    const std::string empty;
    std::int64_t createdAt = kSeedTime;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(s.bare, kInsertClientSql.data(),
                               static_cast<int>(kInsertClientSql.size()), &stmt,
                               nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return fail(state, sqlite3_errmsg(s.bare));
        }
        sqlite3_bind_int64(stmt, 1, s.accountID);
        bindText(stmt, 2, name);
        for (int i = 3; i <= 6; ++i) bindText(stmt, i, empty);
        sqlite3_bind_int64(stmt, 7, ++createdAt);
        sqlite3_bind_int64(stmt, 8, s.accountID);
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) return fail(state, sqlite3_errmsg(s.bare));
    }
    state.SetItemsProcessed(state.iterations());
}

void bcryptCheck(benchmark::State& state) {
    const auto hash = handlers::hashPassword("correct horse battery");
    if (!hash) return fail(state, "hashPassword failed");
    for (auto _ : state) {
        if (!handlers::checkPassword("correct horse battery", *hash)) {
            return fail(state, "checkPassword refused its own hash");
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void bcryptHash(benchmark::State& state) {
    for (auto _ : state) {
        auto hash = handlers::hashPassword("correct horse battery");
        if (!hash) return fail(state, "hashPassword failed");
        benchmark::DoNotOptimize(hash->data());
    }
    state.SetItemsProcessed(state.iterations());
}

// --- layer / bare summary ----------------------------------------------------

// Shows the usual console output and keeps each benchmark's counters: the
// medians when repeated, the single run's otherwise.
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) {
                failed_ = true;
                continue;
            }
            const std::string& name = r.run_name.function_name;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Iteration) ++iterationRuns_[name];
            if (!median && r.run_type != Run::RT_Iteration) continue;
            // A single run stands for itself; with repetitions only the median counts.
            if (!median && iterationRuns_[name] > 1) continue;
            auto& kept = counters_[name];
            for (const auto& [key, counter] : r.counters) kept[key] = counter.value;
        }
    }

    // The counter `key` of benchmark `name`, or a negative number.
    double counter(const std::string& name, const std::string& key) const {
        auto it = counters_.find(name);
        if (it == counters_.end()) return -1;
        auto c = it->second.find(key);
        return c == it->second.end() ? -1 : c->second;
    }

    bool failed() const { return failed_; }

private:
    std::map<std::string, std::map<std::string, double>> counters_;
    std::map<std::string, int> iterationRuns_;
    bool failed_ = false;
};

constexpr double kGoal = 1.10;

// Prints layer / bare for each benchmark that ran; false when one misses the goal.
bool printRatios(const Collector& c) {
    const std::pair<const char*, const char*> rows[] = {
        {"ListCustomers, 20 of 1000 rows", "list_customers"},
        {"Create(Customer), synchronous=FULL", "create_customer_fsync"},
        {"Create(Customer), synchronous=OFF", "create_customer_nosync"},
    };
    bool printedHeader = false;
    bool allMet = true;
    for (const auto& [label, name] : rows) {
        const double ratio = c.counter(name, "ratio");
        if (ratio <= 0) continue;
        if (!printedHeader) {
            std::printf(
                "\nlayer / bare C API, same statement text, calls interleaved; mean us per call,"
                "\nmedian over repetitions:\n");
            printedHeader = true;
        }
        const bool met = ratio < kGoal;
        allMet = allMet && met;
        std::printf(
            "  %-36s layer %8.2f  bare %8.2f  ratio %.3f (goal < %.2f: %s)"
            "  [bare, statement kept: %.2f]\n",
            label, c.counter(name, "layer_us"), c.counter(name, "bare_us"), ratio, kGoal,
            met ? "met" : "NOT met", c.counter(name, "kept_stmt_us"));
    }
    return allMet;
}

std::string makeScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "crm-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) die("mkdtemp " + pattern);
    return pattern;
}

// Options given on the command line win; these fill in the rest.
std::vector<std::string> withDefaults(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    const std::pair<const char*, const char*> defaults[] = {
        {"--benchmark_repetitions", "=5"},
        {"--benchmark_enable_random_interleaving", "=true"},
        {"--benchmark_report_aggregates_only", "=true"},
    };
    for (const auto& [flag, value] : defaults) {
        bool given = false;
        for (const auto& a : args) given = given || a.starts_with(flag);
        if (!given) args.push_back(std::string(flag) + value);
    }
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    // The server's allocator settings (main.cpp): without them every list
    // returns its freed pages to the system and faults them back in, and
    // the timings measure that instead of the storage layer.
    ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
    std::vector<std::string> args = withDefaults(argc, argv);
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    int count = static_cast<int>(argp.size());
    benchmark::Initialize(&count, argp.data());
    if (benchmark::ReportUnrecognizedArguments(count, argp.data())) return 2;

    const std::string dir = makeScratchDir();
    // Reads never touch the disk after the first, so one file serves both
    // sides; inserts get one file per setting.
    Store list = openStore(dir + "/list.db", "PRAGMA synchronous=FULL");
    seedCustomers(list, kSeedCustomers);
    Store fsync = openStore(dir + "/fsync.db", "PRAGMA synchronous=FULL");
    Store nosync = openStore(dir + "/nosync.db", "PRAGMA synchronous=OFF");
    Store clients = openStore(dir + "/clients.db", "PRAGMA synchronous=FULL");
    std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty()) filter = "^(list|create)_";
    // A million rows take seconds to write: only when asked for.
    Store runs;
    Store spread;
    const bool wantsCrowded = std::regex_search("scoped_list_customers/runs", std::regex(filter));
    if (wantsCrowded) {
        runs = openStore(dir + "/runs.db", "PRAGMA synchronous=FULL");
        seedAccounts(runs, kOtherAccounts, kSeedCustomers, Layout::kRuns);
        spread = openStore(dir + "/spread.db", "PRAGMA synchronous=FULL");
        seedAccounts(spread, kOtherAccounts, kSeedCustomers, Layout::kSpread);
    }

    {
        const auto mode = nosync.layer->queryRow<std::int64_t>("PRAGMA synchronous", {});
        if (!mode || std::get<0>(*mode) != 0) {
            die("synchronous=OFF did not reach the layer's connections");
        }
        expectSameText(tracedTexts(*list.layer,
                                   [&] {
                                       (void)db::RecordStore<db::Customer>(list.tables->engine)
                                           .list({.accountID = list.accountID}, {kPageSize, 0});
                                   }),
                       kListCustomersSql, "ListCustomers");
        db::Customer probe = newCustomer(nosync);
        expectSameText(
            tracedTexts(
                *nosync.layer,
                [&] { (void)db::RecordStore<db::Customer>(nosync.tables->engine).create(probe); }),
            kInsertCustomerSql, "Create(Customer)");
        db::Client client;
        client.AccountID = nosync.accountID;
        client.Name = "probe";
        expectSameText(
            tracedTexts(
                *nosync.layer,
                [&] { (void)db::RecordStore<db::Client>(nosync.tables->engine).create(client); }),
            kInsertClientSql, "Create(Client)");
    }

    using benchmark::RegisterBenchmark;
    const auto us = benchmark::kMicrosecond;
    RegisterBenchmark("list_customers", listCustomers, std::ref(list))
        ->Unit(us)
        ->UseRealTime()
        ->MinTime(1.0);
    RegisterBenchmark("create_customer_fsync", createCustomers, std::ref(fsync))
        ->Unit(us)
        ->UseRealTime()
        ->MinTime(3.0);
    RegisterBenchmark("create_customer_nosync", createCustomers, std::ref(nosync))
        ->Unit(us)
        ->UseRealTime()
        ->MinTime(1.0);
    if (wantsCrowded) {
        RegisterBenchmark("scoped_list_customers/runs", scopedListCustomers, std::ref(runs),
                          std::ref(list))
            ->Unit(us)
            ->UseRealTime()
            ->MinTime(2.0);
        RegisterBenchmark("scoped_list_customers/spread", scopedListCustomers, std::ref(spread),
                          std::ref(list))
            ->Unit(us)
            ->UseRealTime()
            ->MinTime(2.0);
    }
    // References for bench/run; left out of the default run by their names.
    // Their least time comes from --benchmark_min_time, which bench/run
    // shortens for its smoke run.
    RegisterBenchmark("ref_autocommit_insert_client", autocommitInsertClient, std::ref(clients))
        ->Unit(us)
        ->UseRealTime();
    RegisterBenchmark("ref_bcrypt_check_one_core", bcryptCheck)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("ref_bcrypt_hash_one_core", bcryptHash)->Unit(benchmark::kMillisecond);

    Collector collector;
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&collector, filter);
    if (!printRatios(collector)) std::printf("the layer misses its overhead goal\n");
    benchmark::Shutdown();

    for (Store* s : {&list, &fsync, &nosync, &clients, &runs, &spread}) {
        sqlite3_close_v2(s->bare);
        sqlite3_close_v2(s->keptConn);
        s->layer.reset();
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // A missed goal is reported above; only a failed measurement fails the run.
    return ran == 0 || collector.failed() ? 1 : 0;
}
