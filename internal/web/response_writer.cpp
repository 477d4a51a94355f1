#include "internal/web/response_writer.hpp"

namespace crm::web {

void ResponseWriter::writeHeader(int status) {
    if (status_ != 0) return;
    status_ = status;
    res_.result(static_cast<unsigned>(status));
}

void ResponseWriter::expectLarge() {
    if (options_.refuseLarge) throw StopWriting{StopWriting::Why::tooLargeHere};
}

void ResponseWriter::write(std::string_view bytes) {
    if (status_ == 0) writeHeader(200);
    bytes_ += bytes.size();
    auto& body = res_.body();
    const std::size_t held = options_.discardBody ? bytes_ : body.size() + bytes.size();
    if (options_.refuseLarge && held > kLargeBodyBytes) {
        throw StopWriting{StopWriting::Why::tooLargeHere};
    }
    if (options_.discardBody) return;
    body.append(bytes);
    if (options_.sink == nullptr || body.size() < kLargeBodyBytes) return;
    if (!streaming_) {
        streaming_ = true;
        options_.sink->begin(res_);
    }
    options_.sink->piece(body);
}

}  // namespace crm::web
