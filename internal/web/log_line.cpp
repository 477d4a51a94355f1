#include "internal/web/log_line.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <climits>
#include <ctime>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "internal/web/duration.hpp"
#include "internal/web/url.hpp"

namespace crm::web {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

std::string_view statusColour(int status) {
    if (status < 200) return "\x1b[34;1m";
    if (status < 300) return "\x1b[32;1m";
    if (status < 400) return "\x1b[36;1m";
    if (status < 500) return "\x1b[33;1m";
    return "\x1b[31;1m";
}

std::string_view elapsedColour(std::int64_t nanos) {
    if (nanos < 500'000'000) return "\x1b[32m";
    if (nanos < 5'000'000'000) return "\x1b[33m";
    return "\x1b[31m";
}

// Appends `text`, wrapped in `colour` and the reset sequence when colouring.
void part(std::string& out, bool colour, std::string_view code, std::string_view text) {
    if (colour) out += code;
    out += text;
    if (colour) out += kReset;
}

// A line of up to PIPE_BUF bytes goes out whole in one write(2) to a pipe,
// a terminal or a file, so such lines share this lock; only a longer line,
// which the kernel may split, holds it alone.
std::shared_mutex& writeMutex() {
    static std::shared_mutex mu;
    return mu;
}

void writeAll(int fd, std::string_view rest) {
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n <= 0) return;  // nowhere to report a failing log
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Whether a query field's escaped name reads "password".
bool isPasswordName(std::string_view escapedName) {
    const auto name = queryUnescape(escapedName);
    return name && *name == "password";
}

}  // namespace

std::string logPrefix() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

void writeLogLine(int fd, std::string_view text) {
    std::string line = logPrefix();
    line += text;
    line += '\n';
    if (line.size() <= PIPE_BUF) {
        std::shared_lock lock(writeMutex());
        writeAll(fd, line);
    } else {
        std::unique_lock lock(writeMutex());
        writeAll(fd, line);
    }
}

namespace {

constexpr std::string_view kMask = "********";

// The segments of `path` as loosely as any client, proxy or router might
// read them: escapes decoded, empty and "." segments skipped and ".."
// taking one back.
std::vector<std::string> plainSegments(std::string_view path) {
    const auto decoded = pathUnescape(path);
    const std::string_view plain = decoded ? std::string_view(*decoded) : path;
    std::vector<std::string> kept;
    for (std::size_t at = 0; at <= plain.size();) {
        const auto slash = std::min(plain.find('/', at), plain.size());
        const std::string_view segment = plain.substr(at, slash - at);
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (!segment.empty() && segment != ".") {
            kept.emplace_back(segment);
        }
        at = slash + 1;
    }
    return kept;
}

// A path whose segments after its first ones are a credential, masked in
// the plain spelling (so that no part of the token reaches the line, however
// the path was written) with what ends it kept: the calendar feeds'
// "/calendar/TOKEN.ics", a booking's private link "/book/manage/TOKEN" with
// its ".ics" or "/cancel". Nothing for any other path.
std::optional<std::string> maskedCredentialPath(std::string_view path) {
    static constexpr std::string_view kSuffix = ".ics";
    const std::vector<std::string> kept = plainSegments(path);
    const auto under = [&](std::initializer_list<std::string_view> prefix) {
        if (kept.size() <= prefix.size()) return false;
        std::size_t i = 0;
        for (const std::string_view word : prefix) {
            if (!boost::beast::iequals(kept[i++], word)) return false;
        }
        return true;
    };
    std::string out;
    if (under({"calendar"})) {
        out = "/calendar/";
        out += kMask;
    } else if (under({"book", "manage"})) {
        out = "/book/manage/";
        out += kMask;
        if (kept.size() > 3 && boost::beast::iequals(kept.back(), "cancel")) {
            out += "/cancel";
            return out;
        }
    } else {
        return std::nullopt;
    }
    if (path.ends_with(kSuffix)) out += kSuffix;
    return out;
}

// The path of `target` (up to `end`) with its credential masked.
void appendMaskedPath(std::string& out, std::string_view target, std::size_t end) {
    const std::string_view path = splitTarget(target.substr(0, end)).first;
    const auto masked = maskedCredentialPath(path);
    if (!masked) {
        out += target.substr(0, end);
        return;
    }
    out += target.substr(0, static_cast<std::size_t>(path.data() - target.data()));
    out += *masked;
}

}  // namespace

std::string maskPasswords(std::string_view target) {
    const auto question = target.find('?');
    std::string out;
    appendMaskedPath(out, target, question);
    if (question == std::string_view::npos) return out;
    out += '?';
    std::string_view query = target.substr(question + 1);
    // Pieces are cut at ';' too: such a piece is no form field, but its text
    // is in the line all the same.
    for (;;) {
        const auto end = query.find_first_of("&;");
        const std::string_view piece = query.substr(0, end);
        const auto eq = piece.find('=');
        if (eq != std::string_view::npos && isPasswordName(piece.substr(0, eq))) {
            out += piece.substr(0, eq + 1);
            out += kMask;
        } else {
            out += piece;
        }
        if (end == std::string_view::npos) break;
        out += query[end];
        query.remove_prefix(end + 1);
    }
    return out;
}

void logError(std::string_view text) { writeLogLine(STDERR_FILENO, text); }

std::string formatRequestLog(const RequestLogEntry& e, bool colour) {
    std::string out;
    out.reserve(160);
    part(out, colour, "\x1b[36m", "\"");
    part(out, colour, "\x1b[35;1m", fmt::format("{} ", e.method));
    part(out, colour, "\x1b[36m", fmt::format("http://{}{} {}\" ", e.host, e.target, e.proto));
    out += "from ";
    out += e.remoteAddr;
    out += " - ";
    part(out, colour, statusColour(e.status), fmt::format("{:03}", e.status));
    part(out, colour, "\x1b[34;1m", fmt::format(" {}B", e.bytes));
    out += " in ";
    part(out, colour, elapsedColour(e.elapsedNanos), formatDuration(e.elapsedNanos));
    return out;
}

}  // namespace crm::web
