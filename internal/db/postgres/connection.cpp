#include "internal/db/postgres/connection.hpp"

#include <fmt/format.h>
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <vector>

#include "internal/db/postgres/engine_error.hpp"
#include "internal/db/target.hpp"

namespace crm::db::postgres {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(std::chrono::milliseconds wait) {
    return wait.count() > 0 ? Clock::now() + wait : Clock::time_point::max();
}

// Waits until `fd` is ready for `events` or `deadline` passes; false when it
// passed first. A failure of the wait itself counts as ready: libpq's next
// call then finds what is wrong with the socket.
bool ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
        }
        pollfd watched{fd, events, 0};
        const int n = ::poll(&watched, 1, timeout);
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return true;
    }
}

// The target's own connect_timeout (whole seconds) when it names a positive
// one, else kConnectWait.
std::chrono::milliseconds connectWait(pg_conn* conn) {
    std::chrono::milliseconds wait = kConnectWait;
    PQconninfoOption* options = PQconninfo(conn);
    for (const PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
        if (std::string_view(o->keyword) != "connect_timeout" || o->val == nullptr) continue;
        const std::string_view given = o->val;
        int seconds = 0;
        const auto [end, ec] = std::from_chars(given.data(), given.data() + given.size(), seconds);
        if (ec == std::errc() && end == given.data() + given.size() && seconds > 0) {
            wait = std::chrono::seconds(seconds);
        }
    }
    PQconninfoFree(options);
    return wait;
}

Error noAnswer(std::string_view what, std::chrono::milliseconds wait) {
    return Error{fmt::format("the database did not {} within {} ms", what, wait.count()), 0,
                 Fault::Server};
}

}  // namespace

void ResultDeleter::operator()(pg_result* r) const { PQclear(r); }

Rows::Rows(ResultHandle result) : result_(std::move(result)), count_(PQntuples(result_.get())) {}

std::int64_t Rows::affected() const {
    const std::string_view tuples = PQcmdTuples(result_.get());
    std::int64_t n = 0;
    std::from_chars(tuples.data(), tuples.data() + tuples.size(), n);
    return n;
}

Result<std::string_view> Rows::text(int i, std::string_view kind) const {
    if (i >= PQnfields(result_.get())) {
        return plainError(fmt::format("sql: expected at least {} columns", i + 1));
    }
    if (PQgetisnull(result_.get(), row_, i) != 0) {
        return nullScanError(i, PQfname(result_.get(), i), kind);
    }
    return std::string_view(PQgetvalue(result_.get(), row_, i),
                            static_cast<std::size_t>(PQgetlength(result_.get(), row_, i)));
}

Err Rows::readAt(int i, std::int64_t& out) const {
    auto s = text(i, "int64");
    if (!s) return s.err();
    std::from_chars(s->data(), s->data() + s->size(), out);
    return std::nullopt;
}

Err Rows::readAt(int i, int& out) const {
    auto s = text(i, "int");
    if (!s) return s.err();
    std::from_chars(s->data(), s->data() + s->size(), out);
    return std::nullopt;
}

Err Rows::readAt(int i, double& out) const {
    auto s = text(i, "float64");
    if (!s) return s.err();
    // The engine writes the shortest text that reads back as the same value.
    std::from_chars(s->data(), s->data() + s->size(), out);
    return std::nullopt;
}

Err Rows::readAt(int i, std::string& out) const {
    auto s = text(i, "string");
    if (!s) return s.err();
    out.assign(*s);
    return std::nullopt;
}

Result<std::unique_ptr<Connection>> Connection::open(const std::string& target) {
    const std::array<const char*, 2> keys{"dbname", nullptr};
    const std::array<const char*, 2> values{target.c_str(), nullptr};
    pg_conn* conn = PQconnectStartParams(keys.data(), values.data(), 1);
    if (conn == nullptr) return connectError(nullptr);
    const auto refuse = [&](Error err) {
        PQfinish(conn);
        // libpq quotes a URI it cannot parse, password and all.
        const std::string shown = shownTarget(target);
        for (auto at = err.text.find(target); at != std::string::npos && !target.empty();
             at = err.text.find(target, at + shown.size())) {
            err.text.replace(at, target.size(), shown);
        }
        return err;
    };
    // Opened step by step, each step's wait bounded, rather than by
    // PQconnectdb: a server that accepts and then says nothing would hold
    // the caller forever.
    const std::chrono::milliseconds wait = connectWait(conn);
    const auto deadline = deadlineAfter(wait);
    PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && polled != PGRES_POLLING_OK &&
           polled != PGRES_POLLING_FAILED) {
        const short events = polled == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        if (!ready(PQsocket(conn), events, deadline)) {
            return refuse(noAnswer("accept the connection", wait));
        }
        polled = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK) return refuse(connectError(conn));
    PQsetnonblocking(conn, 1);
    auto owned = std::make_unique<Connection>(conn);
    // Times are stored as numbers and texts as given: nothing depends on the
    // session's zone or style, but text goes both ways as UTF-8. Notices
    // (the schema's CREATE ... IF NOT EXISTS, at every start) would reach
    // stderr; warnings and errors still come.
    owned->boundAnswers(wait);
    if (Err err =
            owned->script("SET client_encoding = 'UTF8'; SET client_min_messages = 'warning'")) {
        return *err;
    }
    owned->boundAnswers(std::chrono::milliseconds(0));
    return owned;
}

Connection::~Connection() { PQfinish(conn_); }

bool Connection::usable() const { return !givenUp_ && PQstatus(conn_) == CONNECTION_OK; }

bool Connection::idle() const {
    return deferred_.empty() && (unread_ || PQtransactionStatus(conn_) == PQTRANS_IDLE);
}

Error Connection::givenUp() const { return noAnswer("answer", answerWait_); }

Clock::time_point Connection::answerDeadline() const { return deadlineAfter(answerWait_); }

Result<ResultHandle> Connection::nextResult(Clock::time_point deadline) {
    const auto giveUp = [&] {
        givenUp_ = true;
        return givenUp();
    };
    // What is still unsent, reading meanwhile so that a server answering
    // early never waits for us.
    for (int left = PQflush(conn_); left != 0; left = PQflush(conn_)) {
        if (left < 0) return engineError(nullptr, conn_);
        if (!ready(PQsocket(conn_), POLLIN | POLLOUT, deadline)) return giveUp();
        if (PQconsumeInput(conn_) == 0) return engineError(nullptr, conn_);
    }
    while (PQisBusy(conn_) != 0) {
        if (!ready(PQsocket(conn_), POLLIN, deadline)) return giveUp();
        if (PQconsumeInput(conn_) == 0) return engineError(nullptr, conn_);
    }
    return ResultHandle(PQgetResult(conn_));
}

Result<ResultHandle> Connection::answer() {
    const auto deadline = answerDeadline();
    ResultHandle failed;
    ResultHandle last;
    for (;;) {
        auto next = nextResult(deadline);
        if (!next) return std::move(next).error();
        if (!*next) break;
        const auto status = PQresultStatus(next->get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            if (!failed) failed = std::move(*next);
        } else {
            last = std::move(*next);
        }
    }
    if (failed) return failed;
    if (!last) return engineError(nullptr, conn_);
    return last;
}

Result<Rows> Connection::run(std::string_view sql, std::span<const Value> args) {
    // Its state unknown, it would only make the caller wait as long again.
    if (givenUp_) return givenUp();
    if (Err err = settle()) return std::move(*err);
    // A statement not prepared yet is prepared in the round trip that runs it.
    const auto found = names_.find(std::string(sql));
    const bool known = found != names_.end();
    const std::string name = known ? found->second : fmt::format("s{}", names_.size() + 1);
    const std::string text = known ? std::string() : numbered(sql);

    // Numbers go as text; texts as their bytes, so that the engine itself
    // checks them (a NUL byte or broken UTF-8 is refused with its own words).
    std::vector<std::string> numbers(args.size());
    std::vector<const char*> values(args.size(), nullptr);
    std::vector<int> lengths(args.size(), 0);
    std::vector<int> formats(args.size(), 0);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (const auto* n = std::get_if<std::int64_t>(&args[i])) {
            numbers[i] = std::to_string(*n);
            values[i] = numbers[i].c_str();
        } else if (const auto* d = std::get_if<double>(&args[i])) {
            numbers[i] = fmt::format("{}", *d);
            values[i] = numbers[i].c_str();
        } else if (const auto* s = std::get_if<std::string_view>(&args[i])) {
            values[i] = s->data() != nullptr ? s->data() : "";
            lengths[i] = static_cast<int>(s->size());
            formats[i] = 1;
        }
    }
    if (!known || !deferred_.empty()) {
        bool prepared = false;
        auto rows =
            runPipelined(name, known ? nullptr : &text, prepared, static_cast<int>(args.size()),
                         values.data(), lengths.data(), formats.data());
        if (prepared) names_.emplace(std::string(sql), name);
        return rows;
    }
    if (PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(args.size()), values.data(),
                            lengths.data(), formats.data(), 0) == 0) {
        return engineError(nullptr, conn_);
    }
    auto result = answer();
    if (!result) return std::move(result).error();
    const auto status = PQresultStatus(result->get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        return engineError(result->get(), conn_);
    }
    return Rows(std::move(*result));
}

Err Connection::script(const std::string& sql) {
    if (givenUp_) return givenUp();
    if (Err err = settle()) return err;
    std::string text;
    for (const std::string& command : deferred_) text += command + "; ";
    deferred_.clear();
    text += sql;
    if (PQsendQuery(conn_, text.c_str()) == 0) return engineError(nullptr, conn_);
    auto result = answer();
    if (!result) return std::move(result).error();
    const auto status = PQresultStatus(result->get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        return engineError(result->get(), conn_);
    }
    return std::nullopt;
}

}  // namespace crm::db::postgres
