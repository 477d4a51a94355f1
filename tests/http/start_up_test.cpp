// Start-up that fails early and clearly: a templates folder given by flag so
// the server runs from anywhere, and a database it could open but not write
// refused with one line that names the file and the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"

namespace crm::testing {
namespace {

namespace fs = std::filesystem;

TEST(StartUpFlags, TemplatesFolderByFlagRunsFromAnywhere) {
    TempDir cwd;
    // The working directory is a fresh temporary folder that holds no templates, so a rendered
    // login page can only come from the folder given by flag. The system picks the port, which the
    // test reads back from the process.
    ServerProcess server({"--addr", "127.0.0.1:0", "--db", (cwd.path() / "crm.db").string(),
                          "--templates", CRM_SOURCE_DIR "/internal/templates"},
                         cwd.path().string());
    EXPECT_EQ(get(server.port(), "/auth/login").status, 200);
}

TEST(StartUpFlags, MissingTemplatesFolderIsOneLineAndStatusTwo) {
    TempDir cwd;
    const std::string missing = (cwd.path() / "nowhere").string();
    ServerProcess server(
        {"--addr", "127.0.0.1:0", "--db", (cwd.path() / "crm.db").string(), "--templates", missing},
        cwd.path().string());
    // The exit is awaited before the output is read, so the whole of stderr can be compared
    // exactly: one extra line from the server would fail the test.
    EXPECT_EQ(server.wait(), 2);
    EXPECT_EQ(server.stderrText(), "html/template: pattern matches no files: `" + missing +
                                       "/*.html` (templates folder " + missing +
                                       "; choose another with --templates DIR)\n");
    EXPECT_EQ(server.stdoutText(), "");
}

// Root may write whatever the modes say: as root the server runs as nobody,
// for whom they hold, and the files it may own are handed to nobody first.
std::vector<std::string> runner() {
    // An empty prefix starts the server directly, since the modes already bind an ordinary user.
    if (::geteuid() != 0) return {};
    return {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

void handOver(const fs::path& path) {
    if (::geteuid() == 0) {
        // The ids must be those of the nobody and nogroup that runner() switches to. A failed
        // assertion here leaves only this helper, and the calling test goes on.
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
    }
}

TEST(StartUpFlags, DatabaseThatCannotBeWrittenExitsWithOne) {
    struct Case {
        const char* name;
        bool fileExists;
        fs::perms fileMode;
        fs::perms dirMode;
        std::string reason;  // what follows "cannot write " in the line
    };
    // In octal these are rwx 755, rx 555, r 444 and rw 644. The folder modes keep read and execute
    // for others, so nobody can still reach what is inside.
    const auto rwx = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                     fs::perms::others_read | fs::perms::others_exec;
    const auto rx = rwx & ~fs::perms::owner_write;
    const auto r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto rw = r | fs::perms::owner_write;
    // The second case creates no file, so its fileMode is never applied.
    const Case cases[] = {
        {"read-only file", true, r, rwx, "database file {db}: Permission denied"},
        {"read-only folder, no file", false, rw, rx,
         "directory {dir} (it holds the -wal and -shm files): Permission denied"},
        {"read-only folder with a file", true, rw, rx,
         "directory {dir} (it holds the -wal and -shm files): Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        fs::permissions(tmp.path(), rwx);
        const fs::path dir = tmp.path() / "data";
        const fs::path db = dir / "crm.db";
        fs::create_directory(dir);
        if (c.fileExists) {
            // The temporary SqlFile is destroyed at the end of this statement, before the owner
            // and mode change. WAL mode is recorded in the database file, so opening it later
            // needs the side files in the same folder.
            SqlFile(db).exec("PRAGMA journal_mode=WAL; CREATE TABLE t (x)");
            handOver(db);
            fs::permissions(db, c.fileMode);
        }
        handOver(dir);
        // The folder loses its write bit last, because an ordinary user could not create the
        // database in it afterwards.
        fs::permissions(dir, c.dirMode);

        ServerProcess server({"--addr", "127.0.0.1:0", "--db", db.string()}, CRM_SOURCE_DIR, false,
                             runner());
        EXPECT_EQ(server.wait(), 1);
        std::string reason = c.reason;
        // The lengths 4 and 5 are those of the placeholders, so "database file {db}: Permission
        // denied" becomes the same text with the full path.
        if (auto at = reason.find("{db}"); at != std::string::npos) reason.replace(at, 4, db);
        if (auto at = reason.find("{dir}"); at != std::string::npos) reason.replace(at, 5, dir);
        const std::string err = server.stderrText();
        // The message is searched for rather than compared whole, so text may precede it on the
        // line; the newline count below proves that it is the only line.
        EXPECT_NE(err.find("Failed to initialize database: cannot write " + reason +
                           " (database file " + db.string() + "; choose another with --db PATH)\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(server.stdoutText(), "");
        // Deleting a folder's entries needs write permission on it, so the mode is put back before
        // the temporary tree goes.
        fs::permissions(dir, rwx);
    }
}

}  // namespace
}  // namespace crm::testing
