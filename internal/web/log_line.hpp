#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace crm::web {

// "2006/01/02 15:04:05 " in local time: the prefix of every log line.
std::string logPrefix();

// Writes the prefix, the text and a line feed to a file descriptor in one
// write, so lines of concurrent requests never interleave.
void writeLogLine(int fd, std::string_view text);

// The standard logger: a prefixed line on standard error.
void logError(std::string_view text);

struct RequestLogEntry {
    std::string_view method;
    std::string_view host;
    std::string_view target;
    std::string_view proto;
    std::string_view remoteAddr;
    int status = 0;
    std::size_t bytes = 0;
    std::int64_t elapsedNanos = 0;
};

// The request target with the value of every "password" field of its query
// replaced by a fixed mask, so that no password sent in a URL reaches the log;
// and so is the calendar feed's token in a path under "/calendar/", the only
// credential of its feed, and a booking's private link under
// "/book/manage/".
std::string maskPasswords(std::string_view target);

// The request log line without its prefix, with colour sequences when
// `colour` is set.
std::string formatRequestLog(const RequestLogEntry& e, bool colour);

}  // namespace crm::web
