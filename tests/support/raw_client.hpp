#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace crm::testing {

// A client socket with a bound on every wait (`waitSeconds`).
class RawClient {
public:
    explicit RawClient(unsigned short port, int receiveBuffer = 0, int waitSeconds = 10) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        timeval wait{.tv_sec = waitSeconds, .tv_usec = 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    // False once the server has closed the connection.
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // Reads until `needle` has arrived after the first `from` bytes, the
    // server closes, or the wait passes.
    std::string readUntil(const std::string& needle, std::size_t from = 0) {
        while (in_.find(needle, from) == std::string::npos && readSome()) {
        }
        return in_;
    }

    // Reads until `total` bytes have arrived in all, the server closes, or
    // the wait passes; true when they have arrived.
    bool readTotal(std::size_t total) {
        while (in_.size() < total && readSome()) {
        }
        return in_.size() >= total;
    }

    // Reads until the server closes; false when it has not within the wait.
    bool readToClose() {
        while (readSome()) {
        }
        return closed_;
    }

    const std::string& received() const { return in_; }

    // Whether bytes (or the close) wait to be read, within `waitMillis`.
    bool readable(int waitMillis) {
        pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
        return ::poll(&p, 1, waitMillis) > 0;
    }

    // Appends what arrives next to `into` rather than to what the client
    // keeps, for answers too large to keep whole; false once the server has
    // closed, on an error or after the wait.
    bool readSlice(std::string& into) { return receive(into); }

private:
    bool readSome() { return receive(in_); }

    bool receive(std::string& into) {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            into.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        closed_ = n == 0 || errno == ECONNRESET;
        return false;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string in_;
};

}  // namespace crm::testing
