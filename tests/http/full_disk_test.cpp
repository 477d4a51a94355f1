// A full disk under the SQLite file: every write answers 503 with
// Retry-After (the agenda's reminder and the feed's new address included),
// nothing answered is lost, and writes work again once there is room. The
// disk is a small tmpfs, so this runs as root and is skipped otherwise.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"
#include "tests/support/test_store.hpp"

namespace crm::testing {
namespace {

namespace fs = std::filesystem;

// A tmpfs of `bytes` mounted on a fresh directory while it lives.
class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes) : at_(tmp_.path() / "disk") {
        fs::create_directory(at_);
        const std::string size = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const fs::path& path() const { return at_; }

    // Takes every byte left with a file of its own; true once the disk is
    // full.
    bool fill() {
        std::ofstream filler(at_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            filler.flush();
            if (!filler) break;
        }
        return true;
    }
    void free() { fs::remove(at_ / "filler"); }

private:
    TempDir tmp_;
    fs::path at_;
    bool mounted_ = false;
};

TEST(FullDisk, EveryWriteAnswers503AndWritesComeBackWithRoom) {
    if (onPostgres()) GTEST_SKIP() << "the disk is the database server's";
    SmallDisk disk(4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "needs to mount a tmpfs (root)";
    const auto file = disk.path() / "crm.db";
    ServerProcess server({"--addr", "127.0.0.1:0", "--db", file.string()});
    const auto port = server.port();
    const auto session = signUpSession(port, "full@example.com");
    SqlFile sql(file);
    const auto client = std::to_string(sql.number("SELECT max(client_id) FROM clients"));
    const std::string c = "client_id=" + client;
    ASSERT_EQ(post(port, "/customers", c + "&name=Ana&phone=1", session).status, 200);
    const auto customer = std::to_string(sql.number("SELECT max(customer_id) FROM customers"));
    ASSERT_EQ(post(port, "/services", c + "&name=Cut", session).status, 200);
    const auto service = std::to_string(sql.number("SELECT max(service_id) FROM services"));
    ASSERT_EQ(post(port, "/scheduling",
                   c + "&customer_id=" + customer + "&service_id=" + service +
                       "&plan_date=2030-01-02&time=10:00",
                   session)
                  .status,
              200);
    const auto appointment = std::to_string(sql.number("SELECT max(schedule_id) FROM scheduling"));

    ASSERT_TRUE(disk.fill());
    // The log still has room for a frame or two; large writes use it up.
    const std::string notes(16 * 1024, 'n');
    int status = 200;
    for (int i = 0; i < 50 && status == 200; ++i) {
        status = post(port, "/clients", "name=Big&notes=" + notes, session).status;
    }
    ASSERT_EQ(status, 503);

    const std::pair<std::string, std::string> writes[] = {
        {"/clients", "name=After"},
        {"/agenda/" + appointment + "/reminded", ""},
        {"/agenda/" + appointment + "/status", "status=done"},
        {"/settings/feed", ""},
        {"/settings", "time_zone=America%2FManaus&country_code=55"},
    };
    for (const auto& [target, body] : writes) {
        SCOPED_TRACE(target);
        const auto res = post(port, target, body, session);
        EXPECT_EQ(res.status, 503) << res.body;
        EXPECT_EQ(res.header("Retry-After"), "1");
        EXPECT_EQ(res.body.find(disk.path().string()), std::string::npos) << res.body;
    }

    disk.free();
    EXPECT_EQ(post(port, "/clients", "name=With+room", session).status, 200);
    EXPECT_EQ(post(port, "/agenda/" + appointment + "/reminded", "", session).status, 200);
    EXPECT_EQ(post(port, "/settings/feed", "", session).status, 302);
    EXPECT_EQ(sql.number("SELECT count(*) FROM clients WHERE name = 'With room'"), 1);
    EXPECT_EQ(sql.number("SELECT count(*) FROM reminders"), 1);
}

}  // namespace
}  // namespace crm::testing
