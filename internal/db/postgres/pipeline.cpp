// The round trips a connection saves: commands deferred to go out with the
// next statement (libpq's pipeline mode), and the COMMIT of a read-only
// transaction, whose answer is read only at the connection's next use. Each
// answer is awaited within the connection's bound, as a lone statement's.

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

#include "internal/db/postgres/connection.hpp"
#include "internal/db/postgres/engine_error.hpp"

namespace crm::db::postgres {
namespace {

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
    if (givenUp_ || PQtransactionStatus(conn_) != PQTRANS_INTRANS) return;
    unread_ = PQsendQuery(conn_, "COMMIT") == 1;
    // Whatever the socket takes now; the rest goes out at the next use.
    if (unread_) (void)PQflush(conn_);
}

Err Connection::settle() {
    if (!unread_) return std::nullopt;
    unread_ = false;
    const auto deadline = answerDeadline();
    std::optional<Error> failed;
    for (;;) {
        auto next = nextResult(deadline);
        if (!next) return std::move(next).error();
        if (!*next) break;
        if (!succeeded(*next) && !failed) failed = engineError(next->get(), conn_);
    }
    if (!failed) return std::nullopt;
    // A transaction still open after a failed COMMIT is ended here, so that
    // the caller's statement does not run inside it.
    if (usable() && PQtransactionStatus(conn_) != PQTRANS_IDLE && !script("ROLLBACK")) {
        return std::nullopt;
    }
    return failed;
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
        // Half a pipeline went out, or none: what the server holds of it is
        // unknown, so the connection is not lent again.
        Error err = engineError(nullptr, conn_);
        givenUp_ = true;
        return err;
    }
    const auto deadline = answerDeadline();
    // Each command's results up to the null that ends them: the first, or
    // the failure that reading them met.
    const auto command = [&]() -> Result<ResultHandle> {
        auto first = nextResult(deadline);
        if (!first || !*first) return first;
        for (;;) {
            auto more = nextResult(deadline);
            if (!more) return std::move(more).error();
            if (!*more) return first;
        }
    };
    // The first failure is the one to report: after it, the engine skips
    // the rest of the pipeline.
    std::optional<Error> failed;
    const auto note = [&](const Result<ResultHandle>& done) -> bool {
        if (!done) {
            // Given up or lost: nothing more will be read from it.
            if (!failed) failed = done.error();
            return false;
        }
        if (!succeeded(*done) && !failed) failed = engineError(done->get(), conn_);
        return true;
    };
    bool reading = true;
    for (std::size_t i = 0; reading && i < ahead.size(); ++i) reading = note(command());
    if (reading && text != nullptr) {
        auto done = command();
        prepared = done && succeeded(*done);
        reading = note(done);
    }
    Result<ResultHandle> result = reading ? command() : Result<ResultHandle>(ResultHandle());
    if (reading) reading = note(result);
    if (reading) {
        // The sync point closes the pipeline.
        auto sync = nextResult(deadline);
        reading = sync && *sync && PQresultStatus(sync->get()) == PGRES_PIPELINE_SYNC;
        if (!sync && !failed) failed = sync.error();
    }
    if (!reading || PQexitPipelineMode(conn_) != 1) {
        givenUp_ = true;
        if (!failed) failed = engineError(nullptr, conn_);
    }
    if (failed) return std::move(*failed);
    return Rows(std::move(*result));
}

}  // namespace crm::db::postgres
