#include "internal/web/response_writer.hpp"

#include <utility>

namespace crm::web {

void ResponseWriter::writeHeader(int status) {
    if (status_ != 0) return;
    status_ = status;
    res_.result(static_cast<unsigned>(status));
}

void ResponseWriter::write(std::string_view bytes) { append(bytes, nullptr); }

void ResponseWriter::writeOwned(std::string&& bytes) { append(bytes, &bytes); }

void ResponseWriter::append(std::string_view bytes, std::string* owned) {
    if (status_ == 0) writeHeader(200);
    bytes_ += bytes.size();
    if (options_.discardBody) return;
    auto& body = res_.body();
    if (owned != nullptr && body.empty()) {
        body = std::move(*owned);
    } else {
        body.append(bytes);
    }
    if (options_.sink == nullptr || body.size() < kLargeBodyBytes) return;
    if (!streaming_) {
        if (beforePieces_) std::exchange(beforePieces_, nullptr)();
        streaming_ = true;
        options_.sink->begin(res_);
    }
    options_.sink->piece(body);
}

}  // namespace crm::web
