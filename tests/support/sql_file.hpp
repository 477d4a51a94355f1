#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>

#include "tests/support/test_store.hpp"

namespace crm::testing {

// Direct access to a server's database, to arrange rows and to check what
// requests stored: a SQLite file, or a PostgreSQL database named by its URI
// (server_process.hpp's dbTarget()). Statements are written for SQLite; the
// few of its forms the tests use that PostgreSQL spells otherwise (RAISE
// triggers, group_concat, strftime('%s', ...), printf('%.*c', ...), rowid)
// are rewritten.
class SqlFile {
public:
    explicit SqlFile(const std::filesystem::path& target) {
        if (isPostgresUri(target.string())) {
            pg_ = PQconnectdb(target.c_str());
            if (PQstatus(pg_) != CONNECTION_OK) {
                throw std::runtime_error("cannot connect to " + target.string() + ": " +
                                         PQerrorMessage(pg_));
            }
            return;
        }
        if (sqlite3_open(target.c_str(), &db_) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + target.string());
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    ~SqlFile() {
        if (pg_ != nullptr) PQfinish(pg_);
        if (db_ != nullptr) sqlite3_close(db_);
    }
    SqlFile(const SqlFile&) = delete;
    SqlFile& operator=(const SqlFile&) = delete;

    void exec(const std::string& sql) {
        if (pg_ != nullptr) {
            const std::string text = forPostgres(sql);
            PGresult* res = PQexec(pg_, text.c_str());
            const auto status = PQresultStatus(res);
            PQclear(res);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                throw std::runtime_error(text + ": " + PQerrorMessage(pg_));
            }
            return;
        }
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message != nullptr ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(sql + ": " + text);
        }
    }

    // The first column of the first row as text ("NULL" for NULL, "" when
    // there is no row).
    std::string text(const std::string& sql) {
        if (pg_ != nullptr) {
            const std::string query = forPostgres(sql);
            PGresult* res = PQexec(pg_, query.c_str());
            if (PQresultStatus(res) != PGRES_TUPLES_OK) {
                PQclear(res);
                throw std::runtime_error(query + ": " + PQerrorMessage(pg_));
            }
            std::string out;
            if (PQntuples(res) > 0) {
                out = PQgetisnull(res, 0, 0) != 0 ? "NULL" : PQgetvalue(res, 0, 0);
                // SQLite writes a whole REAL with ".0".
                constexpr unsigned kFloat8 = 701;
                if (PQftype(res, 0) == kFloat8 &&
                    out.find_first_not_of("-0123456789") == std::string::npos) {
                    out += ".0";
                }
            }
            PQclear(res);
            return out;
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
        std::string out;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* value = sqlite3_column_text(stmt, 0);
            out = value == nullptr ? "NULL" : reinterpret_cast<const char*>(value);
        }
        sqlite3_finalize(stmt);
        return out;
    }

    std::int64_t number(const std::string& sql) { return std::stoll(text(sql)); }

private:
    static std::string forPostgres(const std::string& sql) {
        // CREATE TRIGGER t BEFORE <event> ON <table> [WHEN <cond>] BEGIN SELECT
        // RAISE(ABORT, '<text>'); END: a refusal as a check violation.
        static const std::regex trigger(
            R"(CREATE TRIGGER (\w+) BEFORE (.+?) ON (\w+)(?: WHEN (.+?))? BEGIN SELECT )"
            R"(RAISE\(ABORT, '([^']*)'\); END;?)");
        static const std::regex dropTrigger(R"(DROP TRIGGER (IF EXISTS )?(\w+))");
        std::string out;
        std::smatch m;
        std::string rest = sql;
        while (std::regex_search(rest, m, trigger)) {
            out += m.prefix().str();
            out += "CREATE FUNCTION " + m[1].str() +
                   "_raise() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RAISE EXCEPTION ''" +
                   m[5].str() + "'' USING ERRCODE = ''check_violation''; END'; CREATE TRIGGER " +
                   m[1].str() + " BEFORE " + m[2].str() + " ON " + m[3].str() + " FOR EACH ROW" +
                   (m[4].matched ? " WHEN (" + m[4].str() + ")" : "") + " EXECUTE FUNCTION " +
                   m[1].str() + "_raise();";
            rest = m.suffix().str();
        }
        out += rest;
        out = std::regex_replace(out, dropTrigger, "DROP FUNCTION $1$2_raise() CASCADE");
        out = std::regex_replace(out, std::regex(R"(last_insert_rowid\(\))"), "lastval()");
        out = std::regex_replace(out, std::regex(R"( WHERE 1$)"), " WHERE true");
        // group_concat(x[, sep]): the values as texts, in the order read.
        static const std::regex concat(R"(group_concat\(([^()]*?)(?:,\s*('[^']*'))?\))");
        std::string joined;
        rest = out;
        while (std::regex_search(rest, m, concat)) {
            joined += m.prefix().str() + "string_agg(CAST(" + m[1].str() + " AS text), " +
                      (m[2].matched ? m[2].str() : "','") + ")";
            rest = m.suffix().str();
        }
        out = joined + rest;
        // strftime('%s', 'YYYY-MM-DD HH:MM:SS'): Unix seconds of a UTC time.
        out = std::regex_replace(out, std::regex(R"(strftime\('%s', ('[^']*')\))"),
                                 "CAST(extract(epoch FROM CAST($1 AS timestamp)) AS bigint)");
        // printf('%.*c', n, 'c'): the character n times.
        out = std::regex_replace(out, std::regex(R"(printf\('%\.\*c', (\d+), ('[^']*')\))"),
                                 "repeat($2, $1)");
        // A table's rowid is its id column.
        std::smatch table;
        if (out.find("rowid") != std::string::npos &&
            std::regex_search(out, table, std::regex(R"((?:FROM|UPDATE) (\w+))"))) {
            std::string key = table[1].str();
            key = key == "scheduling" ? "schedule_id" : key.substr(0, key.size() - 1) + "_id";
            out = std::regex_replace(out, std::regex(R"(\browid\b)"), key);
        }
        return out;
    }

    sqlite3* db_ = nullptr;
    PGconn* pg_ = nullptr;
};

}  // namespace crm::testing
