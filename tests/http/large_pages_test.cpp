// Pages far larger than memory should hold, over real sockets against the
// server binary: sent chunked and complete while the server's memory stays
// flat and other connections are answered, and ended when the client stops
// reading. Small pages keep their Content-Length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/http_client.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/raw_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"

namespace crm::testing {
namespace {

constexpr int kClients = 125;
constexpr int kNameBytes = 4000;  // of '"', five bytes each once escaped

// How long a read of a large page may wait for its next bytes.
constexpr int kPageWaitSeconds = 30;

// Reads a chunked body as it arrives, keeping only what a check needs: its
// length, how often `needle` occurs and its last bytes.
class ChunkedBody {
public:
    explicit ChunkedBody(std::string needle) : needle_(std::move(needle)) {}

    // Takes the bytes in `raw` that complete a chunk or its framing; false
    // on bad framing.
    bool take(std::string& raw) {
        for (;;) {
            if (left_ == 0) {
                const auto eol = raw.find("\r\n");
                if (eol == std::string::npos) return true;
                if (afterData_) {
                    if (eol != 0) return false;
                    raw.erase(0, 2);
                    afterData_ = false;
                    continue;
                }
                if (done_) return eol == 0;
                std::size_t size = 0;
                try {
                    size = std::stoull(raw.substr(0, eol), nullptr, 16);
                } catch (...) {
                    return false;
                }
                raw.erase(0, eol + 2);
                ++chunks_;
                if (size == 0) {
                    done_ = true;
                    continue;
                }
                left_ = size;
            }
            const std::size_t n = std::min(left_, raw.size());
            if (n == 0) return true;
            consume(raw.substr(0, n));
            raw.erase(0, n);
            left_ -= n;
            afterData_ = left_ == 0;
        }
    }

    bool complete() const { return done_; }
    std::size_t length() const { return length_; }
    std::size_t chunks() const { return chunks_; }
    std::size_t count() const { return count_; }
    const std::string& tail() const { return tail_; }

private:
    void consume(const std::string& data) {
        length_ += data.size();
        tail_ += data;
        for (auto at = tail_.find(needle_, scanned_); at != std::string::npos;
             at = tail_.find(needle_, at + 1)) {
            ++count_;
            scanned_ = at + 1;
        }
        const std::size_t keep = needle_.size() + 64;
        if (tail_.size() > keep) {
            const std::size_t drop = tail_.size() - keep;
            tail_.erase(0, drop);
            scanned_ = scanned_ > drop ? scanned_ - drop : 0;
        }
    }

    std::string needle_;
    std::size_t left_ = 0;
    bool afterData_ = false;
    bool done_ = false;
    std::size_t length_ = 0;
    std::size_t chunks_ = 0;
    std::size_t count_ = 0;
    std::size_t scanned_ = 0;
    std::string tail_;
};

class LargePagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Freed memory held back for checking would hide what the server
        // really keeps.
        ::setenv("ASAN_OPTIONS", "detect_leaks=1:quarantine_size_mb=4", 1);
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{
            "--addr", "127.0.0.1:0", "--db", dir().string(), "--write-timeout", "2s"});
        port_ = server_->port();
        SqlFile sql(dir());
        sql.exec(
            "INSERT INTO accounts (account_id, email, name, password, created_at) "
            "VALUES (1, 'big@example.com', 'Big', 'x', 0)");
        sql.exec("INSERT INTO sessions (session_id, account_id, expires) VALUES ('big', 1, " +
                 std::to_string(std::time(nullptr) + 3600) + ")");
        // Every customer's edit row offers every client: a page of some
        // kClients^2 * kNameBytes * 5 bytes.
        sql.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kClients) +
                 ") INSERT INTO clients (account_id, name, created_at) "
                 "SELECT 1, printf('%.*c', " +
                 std::to_string(kNameBytes) + ", '\"'), 0 FROM n");
        sql.exec(
            "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
            "SELECT client_id, 'Zoë Ñandú ' || client_id, '', '', '', 0 FROM clients");
    }
    static void TearDownTestSuite() { server_.reset(); }

    static std::filesystem::path dir() {
        static TempDir tmp;
        return tmp.path() / "crm.db";
    }

    static inline std::unique_ptr<ServerProcess> server_;
    static inline unsigned short port_ = 0;
};

const std::string kBigPage =
    "GET /customers?limit=-1 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=big\r\n\r\n";

TEST_F(LargePagesTest, ArriveCompleteInPiecesWithMemoryFlatAndOthersServed) {
    const std::size_t before = residentBytes(server_->pid());
    std::atomic<bool> reading{true};
    std::atomic<std::size_t> most{before};
    std::thread sampler([&] {
        while (reading) {
            most = std::max<std::size_t>(most, residentBytes(server_->pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    RawClient big(port_, 0, kPageWaitSeconds);
    ASSERT_TRUE(big.send(kBigPage));
    std::string raw;
    while (raw.find("\r\n\r\n") == std::string::npos && big.readSlice(raw)) {
    }
    const auto headerEnd = raw.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    const std::string header = raw.substr(0, headerEnd + 2);
    raw.erase(0, headerEnd + 4);
    EXPECT_EQ(header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << header;
    EXPECT_NE(header.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << header;
    EXPECT_EQ(header.find("Content-Length"), std::string::npos) << header;

    // Meanwhile each I/O thread answers its other connections.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(get(port_, "/auth/login").status, 200);

    ChunkedBody body("</option>");
    bool framed = body.take(raw);
    while (framed && !body.complete() && big.readSlice(raw)) framed = body.take(raw);
    reading = false;
    sampler.join();

    EXPECT_TRUE(framed);
    ASSERT_TRUE(body.complete());
    EXPECT_GT(body.length(), std::size_t{kClients} * kClients * kNameBytes * 5);
    EXPECT_GT(body.chunks(), 100u);
    // The add form's select and each edit row's: a leading option and
    // every client.
    EXPECT_EQ(body.count(), std::size_t{kClients + 1} * (kClients + 1));
    EXPECT_TRUE(body.tail().ends_with("</tbody></table></body></html>")) << body.tail();
    EXPECT_LT(most - before, std::size_t{100} << 20) << "before " << before;

    // The connection goes on: the next request on it is answered.
    ASSERT_TRUE(
        big.send("GET /customers HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=big\r\n"
                 "Connection: close\r\n\r\n"));
    std::string next;
    while (big.readSlice(next)) {
    }
    EXPECT_EQ(next.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // All customers share one creation time, so which 20 come first is the
    // engine's choice; any of them shows the page was served.
    EXPECT_NE(next.find("<tr><td>Zoë Ñandú "), std::string::npos);
}

TEST_F(LargePagesTest, SmallPagesKeepTheirLength) {
    const auto res = get(port_, "/customers?limit=2", "big");
    EXPECT_EQ(res.status, 200);
    EXPECT_FALSE(res.hasHeader("Transfer-Encoding"));
    EXPECT_EQ(res.header("Content-Length"), std::to_string(res.body.size()));
    EXPECT_TRUE(res.body.ends_with("</html>"));
}

// A client that stops reading is dropped at the write deadline, and the
// server goes on serving.
TEST_F(LargePagesTest, ClientThatStopsReadingIsDropped) {
    {
        const std::size_t listening = openSockets(server_->pid());
        RawClient idle(port_, 4096, kPageWaitSeconds);
        ASSERT_TRUE(idle.send(kBigPage));
        // Nothing is read until the server has let the connection go, however
        // long building the page up to the blocked write takes.
        ASSERT_TRUE(waitFor([&] { return openSockets(server_->pid()) > listening; },
                            std::chrono::seconds(kPageWaitSeconds)));
        ASSERT_TRUE(waitFor([&] { return openSockets(server_->pid()) == listening; },
                            std::chrono::seconds(4 * kPageWaitSeconds)));
        std::string raw;
        while (idle.readSlice(raw)) {
        }
        EXPECT_LT(raw.size(), std::size_t{100} << 20);
        EXPECT_EQ(raw.find("</html>"), std::string::npos);
    }
    EXPECT_EQ(get(port_, "/customers?limit=2", "big").status, 200);
}

// HTTP/1.0 knows no chunks: the page ends with the connection.
TEST_F(LargePagesTest, Http10PageEndsWithTheConnection) {
    RawClient old(port_, 0, kPageWaitSeconds);
    ASSERT_TRUE(
        old.send("GET /customers?limit=-1 HTTP/1.0\r\nHost: 127.0.0.1\r\nCookie: session=big\r\n"
                 "Connection: keep-alive\r\n\r\n"));
    std::string raw;
    std::size_t length = 0;
    std::string header;
    while (old.readSlice(raw)) {
        if (header.empty() && raw.find("\r\n\r\n") != std::string::npos) {
            header = raw.substr(0, raw.find("\r\n\r\n") + 2);
            raw.erase(0, header.size() + 2);
        }
        if (!header.empty() && raw.size() > 4096) {
            length += raw.size() - 64;
            raw.erase(0, raw.size() - 64);
        }
    }
    length += raw.size();
    EXPECT_EQ(header.find("Transfer-Encoding"), std::string::npos) << header;
    EXPECT_EQ(header.find("Content-Length"), std::string::npos) << header;
    EXPECT_GT(length, std::size_t{kClients} * kClients * kNameBytes * 5);
    EXPECT_TRUE(raw.ends_with("</tbody></table></body></html>"));
}

}  // namespace
}  // namespace crm::testing
