// `crm backup`: a consistent, checked copy of the live file taken while the
// server writes, and refusals that leave no partial copy behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"
#include "tests/support/test_store.hpp"

namespace crm::testing {
namespace {

namespace fs = std::filesystem;

// The names in `dir`, to show that nothing was left behind.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no set order, so the names are sorted to let callers
    // compare them with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Backup, CopiesTheLiveFileWhileTheServerWrites) {
    if (onPostgres()) GTEST_SKIP() << "crm backup copies a SQLite file; PostgreSQL has pg_dump";
    ServerProcess server;
    const auto port = server.port();
    const auto session = signUpSession(port, "backup@example.com", "Backup");
    ASSERT_FALSE(session.empty());
    // These 40 clients are answered before the copy starts, so the copy must hold all of them.
    constexpr int kBefore = 40;
    for (int i = 0; i < kBefore; ++i) {
        ASSERT_EQ(post(port, "/clients", "name=before" + std::to_string(i), session).status, 200);
    }

    std::atomic<bool> stop{false};
    // Released after the writer's first answer, so the backup cannot start before the server has
    // begun taking the concurrent writes.
    std::latch writing(1);
    std::thread writer([&] {
        // The loop has no count of its own: it writes until `stop` is set, which happens only
        // after the copy has exited, so writes overlap the whole backup.
        for (int i = 0; !stop; ++i) {
            EXPECT_EQ(post(port, "/clients", "name=during" + std::to_string(i), session).status,
                      200);
            // Counted down on the first pass only, since a latch must not go below zero. The check
            // before it is an EXPECT: an ASSERT would leave the lambda on a bad status and keep
            // the main thread waiting forever.
            if (i == 0) writing.count_down();
        }
    });
    writing.wait();
    TempDir out;
    const fs::path dest = out.path() / "copy.db";
    ServerProcess copy({"backup", "--db", server.dbFile().string(), dest.string()});
    // The copy is waited for first, then the writer is told to stop and joined. Stopping the
    // writer earlier would let part of the copy run against a quiet file.
    const int status = copy.wait();
    stop = true;
    writer.join();

    EXPECT_EQ(status, 0) << copy.stderrText();
    // regex_match needs the whole of stdout to fit, so an extra line fails the test. Only the byte
    // count and the time are left open.
    const std::regex said("backup of " + server.dbFile().string() + " written to " + dest.string() +
                          R"(: \d+ bytes in \d+ ms, integrity_check ok\n)");
    EXPECT_TRUE(std::regex_match(copy.stdoutText(), said)) << copy.stdoutText();
    // The destination folder is this test's own, so one name in it means that no temporary, -wal
    // or -journal file stays beside the copy.
    EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{"copy.db"});
    SqlFile copied(dest);
    EXPECT_EQ(copied.text("PRAGMA integrity_check"), "ok");
    // The live file may be in WAL mode, but the copy must stand alone as a single file that needs
    // no -wal beside it.
    EXPECT_EQ(copied.text("PRAGMA journal_mode"), "delete");
    // Strictly more than 40: the latch puts the row during0 before the copy as well, and a copy of
    // the live state has to include it.
    EXPECT_GT(copied.number("SELECT count(*) FROM clients"), kBefore);
    EXPECT_EQ(get(port, "/healthz").status, 200);
}

// Root may write whatever the modes say: as root the copy runs as nobody.
std::vector<std::string> asNobody() {
    // An empty launcher runs the command directly. That is enough for an ordinary user, whom the
    // mode bits already bind.
    if (::geteuid() != 0) return {};
    return {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

TEST(Backup, RefusalsLeaveNoPartialCopy) {
    TempDir tmp;
    // The folder is opened to everyone because one case may run as nobody, who must still reach
    // the live file inside it.
    fs::permissions(tmp.path(), fs::perms::all);
    const fs::path live = tmp.path() / "live.db";
    {
        SqlFile seed(live);
        seed.exec("PRAGMA journal_mode=WAL; CREATE TABLE t (x BLOB)");
        // 200 rows of 1000 random bytes make about 200,000 bytes, far more than the 16 KiB that
        // the `ulimit -f 16` case allows, so that copy has to run out of room midway.
        seed.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO t SELECT randomblob(1000) FROM n");
    }
    fs::permissions(live, fs::perms::all);
    const fs::path closed = tmp.path() / "closed";
    fs::create_directory(closed);
    // Read and enter but not write, for the owner and for others: the owner bits stop an ordinary
    // user, the others bits stop nobody when the tests run as root.
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    const fs::path open = tmp.path() / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);

    // A file size limit makes the destination fill up; the signal it would
    // send is ignored, as the shell's trap passes on through exec.
    const std::vector<std::string> filled = {"/bin/bash", "-c",
                                             "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\""};
    // `launcher` is the command the backup is started through, empty for none; `want` is the exit
    // code and `says` a piece that stderr must contain.
    struct Case {
        const char* name;
        std::vector<std::string> launcher;
        std::string source;
        fs::path dest;
        int want;
        std::string says;
    };
    const Case cases[] = {
        {"live file", {}, live, live, 1, live.string() + " is the live file " + live.string()},
        {"missing source",
         {},
         (tmp.path() / "none.db").string(),
         open / "c.db",
         1,
         "cannot read database file " + (tmp.path() / "none.db").string() +
             ": No such file or directory"},
        {"missing folder",
         {},
         live,
         tmp.path() / "nowhere" / "c.db",
         1,
         "cannot create a file beside " + (tmp.path() / "nowhere" / "c.db").string() +
             ": No such file or directory"},
        {"unwritable folder", asNobody(), live, closed / "c.db", 1,
         "cannot create a file beside " + (closed / "c.db").string() + ": Permission denied"},
        {"full destination", filled, live, open / "c.db", 1, "disk I/O error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is taken afresh for each case and compared after the refusal. It matters most
        // where the destination is the live file itself, which must not be truncated.
        const auto before = fs::file_size(live);
        ServerProcess copy({"backup", "--db", c.source, c.dest.string()}, CRM_SOURCE_DIR, false,
                           c.launcher);
        EXPECT_EQ(copy.wait(), c.want);
        EXPECT_NE(copy.stderrText().find(c.says), std::string::npos) << copy.stderrText();
        EXPECT_EQ(copy.stdoutText(), "");
        EXPECT_EQ(fs::file_size(live), before);
        // The streamed front() is evaluated only when the check fails, that is when the list has
        // at least one name.
        EXPECT_TRUE(namesIn(open).empty()) << namesIn(open).front();
        EXPECT_TRUE(namesIn(closed).empty());
        // SQLite creates a missing database when it is opened in its default mode, so this shows
        // that the refused source was not made by the attempt to read it.
        EXPECT_FALSE(fs::exists(tmp.path() / "none.db"));
    }

    // A missing argument is a usage error and exits with 2, which sets it apart from the 1 of a
    // copy that was refused or failed.
    ServerProcess usage({"backup", "--db", live.string()});
    EXPECT_EQ(usage.wait(), 2);
    EXPECT_TRUE(usage.stderrText().starts_with("backup needs a destination file\n"));
}

}  // namespace
}  // namespace crm::testing
