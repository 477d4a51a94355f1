// The round trips a connection saves: commands deferred to go out with the
// next statement (libpq's pipeline mode), and the COMMIT of a read-only
// transaction, whose answer is read only at the connection's next use.

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

#include "internal/db/postgres/connection.hpp"
#include "internal/db/postgres/engine_error.hpp"

namespace crm::db::postgres {
namespace {

// The result of the next command of a pipeline, read up to the null that
// ends it; null when the connection is lost.
ResultHandle nextCommand(pg_conn* conn) {
    ResultHandle first(PQgetResult(conn));
    if (!first) return first;
    while (ResultHandle more{PQgetResult(conn)}) {
    }
    return first;
}

// Reads up to the pipeline's sync point and leaves pipeline mode; false
// when the connection broke on the way.
bool finishPipeline(pg_conn* conn) {
    // One null ends a command the caller did not read; two in a row, a
    // pipeline with nothing left in it (its sync never went out).
    for (int nulls = 0; nulls < 2;) {
        ResultHandle result(PQgetResult(conn));
        if (!result) {
            if (PQstatus(conn) != CONNECTION_OK) return false;
            ++nulls;
            continue;
        }
        nulls = 0;
        if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) break;
    }
    return PQexitPipelineMode(conn) == 1;
}

bool succeeded(const ResultHandle& result) {
    const auto status = PQresultStatus(result.get());
    return result && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

}  // namespace

void Connection::endReadOnly() {
    if (!deferred_.empty()) {
        // Its BEGIN never went out: nothing is open.
        deferred_.clear();
        return;
    }
    if (PQtransactionStatus(conn_) != PQTRANS_INTRANS) return;
    unread_ = PQsendQuery(conn_, "COMMIT") == 1;
}

Err Connection::settle() {
    if (!unread_) return std::nullopt;
    unread_ = false;
    const ResultHandle answer = nextCommand(conn_);
    if (succeeded(answer)) return std::nullopt;
    Error err = engineError(answer.get(), conn_);
    // A transaction still open after a failed COMMIT is ended here, so that
    // the caller's statement does not run inside it.
    if (usable() && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
        const ResultHandle rolled(PQexec(conn_, "ROLLBACK"));
        if (succeeded(rolled)) return std::nullopt;
    }
    return err;
}

Result<Rows> Connection::runPipelined(const std::string& name, const std::string* text,
                                      bool& prepared, int count, const char* const* values,
                                      const int* lengths, const int* formats) {
    const std::vector<std::string> ahead = std::move(deferred_);
    deferred_.clear();
    if (PQenterPipelineMode(conn_) != 1) return engineError(nullptr, conn_);
    bool sent = true;
    for (const std::string& command : ahead) {
        sent = sent && PQsendQueryParams(conn_, command.c_str(), 0, nullptr, nullptr, nullptr,
                                         nullptr, 0) == 1;
    }
    if (text != nullptr) {
        sent = sent && PQsendPrepare(conn_, name.c_str(), text->c_str(), 0, nullptr) == 1;
    }
    sent = sent &&
           PQsendQueryPrepared(conn_, name.c_str(), count, values, lengths, formats, 0) == 1 &&
           PQpipelineSync(conn_) == 1;
    if (!sent) {
        Error err = engineError(nullptr, conn_);
        (void)finishPipeline(conn_);
        return err;
    }
    // The first failure is the one to report: after it, the engine skips
    // the rest of the pipeline.
    std::optional<Error> failed;
    for (std::size_t i = 0; i < ahead.size(); ++i) {
        const ResultHandle done = nextCommand(conn_);
        if (!succeeded(done) && !failed) failed = engineError(done.get(), conn_);
    }
    if (text != nullptr) {
        const ResultHandle done = nextCommand(conn_);
        prepared = succeeded(done);
        if (!prepared && !failed) failed = engineError(done.get(), conn_);
    }
    ResultHandle result = nextCommand(conn_);
    if (!succeeded(result) && !failed) failed = engineError(result.get(), conn_);
    if (!finishPipeline(conn_) && !failed) failed = engineError(nullptr, conn_);
    if (failed) return std::move(*failed);
    return Rows(std::move(result));
}

}  // namespace crm::db::postgres
