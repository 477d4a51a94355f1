#include "internal/web/response_writer.hpp"

namespace crm::web {

void ResponseWriter::writeHeader(int status) {
    if (status_ != 0) return;
    status_ = status;
    res_.result(static_cast<unsigned>(status));
}

void ResponseWriter::write(std::string_view bytes) {
    if (status_ == 0) writeHeader(200);
    res_.body().append(bytes);
    bytes_ += bytes.size();
}

}  // namespace crm::web
