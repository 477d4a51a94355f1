#include "internal/db/postgres/engine_error.hpp"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <string>

namespace crm::db::postgres {
namespace {

// libpq's messages end in a line feed and may run over several lines; the
// log and the pages take one.
std::string oneLine(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            space = true;
            continue;
        }
        if (space && !out.empty() && c != ' ') out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// SQLSTATE as a number for the log, five characters in base 36.
int codeOf(std::string_view sqlstate) {
    int code = 0;
    for (const char c : sqlstate) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 0;
        code = code * 36 + digit;
    }
    return code;
}

}  // namespace

Fault faultOf(std::string_view sqlstate) {
    if (sqlstate == "23505") return Fault::Taken;
    const std::string_view kind = sqlstate.substr(0, 2);
    if (kind == "22" || kind == "23" || kind == "54") return Fault::Refused;
    // Connection lost, serialization or deadlock, out of resources, shut down
    // by the operator, system errors: the request may succeed when retried.
    if (kind == "08" || kind == "40" || kind == "53" || kind == "57" || kind == "58" ||
        kind == "XX" || sqlstate == "25006") {
        return Fault::Server;
    }
    return Fault::None;
}

Error engineError(const pg_result* result, const pg_conn* conn) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary =
        result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (state == nullptr || primary == nullptr) {
        // No answer from the server: the connection itself failed.
        std::string text = oneLine(conn != nullptr ? PQerrorMessage(conn) : "no connection");
        if (text.empty()) text = "connection lost";
        return Error{std::move(text), codeOf("08006"), Fault::Server};
    }
    const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    return Error{fmt::format("{}: {} (SQLSTATE {})", severity != nullptr ? severity : "ERROR",
                             oneLine(primary), state),
                 codeOf(state), faultOf(state)};
}

Error connectError(const pg_conn* conn) {
    std::string text = oneLine(conn != nullptr ? PQerrorMessage(conn) : "out of memory");
    return Error{std::move(text), codeOf("08001"), Fault::Server};
}

}  // namespace crm::db::postgres
