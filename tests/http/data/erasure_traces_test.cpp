// An erasure leaves nothing to recover from the SQLite files: once a
// customer's erasure, a client's deletion or an account's closing has been
// answered, neither the database file nor its -wal holds any of the texts
// it removed, whether they had reached the file already or were still only
// in the log. (PostgreSQL keeps old row versions until it reclaims them;
// see the README.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"
#include "tests/support/test_store.hpp"

namespace crm::testing {
namespace {

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The texts of `removed` still found in the database file or its -wal.
std::vector<std::string> traces(const std::filesystem::path& db,
                                const std::vector<std::string>& removed) {
    const std::string file = bytesOf(db);
    const std::string log = bytesOf(db.string() + "-wal");
    std::vector<std::string> found;
    for (const std::string& text : removed) {
        if (file.find(text) != std::string::npos) found.push_back(text + " (file)");
        if (log.find(text) != std::string::npos) found.push_back(text + " (-wal)");
    }
    return found;
}

std::string n(std::int64_t v) { return std::to_string(v); }

TEST(ErasureTraces, NothingErasedStaysInTheFileOrTheLog) {
    if (onPostgres()) GTEST_SKIP() << "the files are the SQLite store's";
    ServerProcess server;
    const auto port = server.port();
    const auto db = server.dbFile();
    SqlFile sql(db);
    const auto session = signUpSession(port, "owner@example.com", "Ownerwithaname");
    const auto account = sql.number("SELECT account_id FROM accounts");
    const auto client = n(sql.number("SELECT client_id FROM clients"));
    const std::string c = "client_id=" + client;

    // A customer whose row reaches the file before the erasure, and texts
    // that are only in the log when it comes.
    ASSERT_EQ(post(port, "/customers",
                   c + "&name=Zebulon+Quaxworthy&phone=%2B5511987612345&birth_date=1983-07-19"
                       "&instagram=%40quax_zeb_insta",
                   session)
                  .status,
              200);
    const auto customer = n(sql.number("SELECT max(customer_id) FROM customers"));
    EXPECT_EQ(sql.text("PRAGMA wal_checkpoint(TRUNCATE)").substr(0, 1), "0");
    ASSERT_EQ(post(port, "/questions",
                   c + "&customer_id=" + customer + "&question=Flumbering+question+text", session)
                  .status,
              200);
    const auto question = n(sql.number("SELECT max(question_id) FROM questions"));
    ASSERT_EQ(
        post(port, "/answers", "question_id=" + question + "&answer=Glorpish+answer+text", session)
            .status,
        200);
    // Later writes rewrite the same pages in the log.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(post(port, "/customers", c + "&name=Other+" + n(i), session).status, 200);
    }
    const std::vector<std::string> customerTexts{
        "Zebulon Quaxworthy",       "5511987612345",       "1983-07-19", "quax_zeb_insta",
        "Flumbering question text", "Glorpish answer text"};
    ASSERT_GE(traces(db, customerTexts).size(), customerTexts.size());

    const auto erased = post(port, "/customers/" + customer + "/erase", "confirm=erase", session);
    EXPECT_EQ(erased.status, 302);
    EXPECT_EQ(traces(db, customerTexts), std::vector<std::string>{});

    // A client deleted with its customers.
    ASSERT_EQ(
        post(port, "/clients", "name=Vexillary+Salon&notes=Plimsoll+notes+text", session).status,
        200);
    const auto gone = n(sql.number("SELECT max(client_id) FROM clients"));
    ASSERT_EQ(
        post(port, "/customers", "client_id=" + gone + "&name=Mordecai+Thrupple", session).status,
        200);
    const std::vector<std::string> clientTexts{"Vexillary Salon", "Plimsoll notes text",
                                               "Mordecai Thrupple"};
    ASSERT_FALSE(traces(db, clientTexts).empty());
    EXPECT_EQ(
        request(port, {.method = "DELETE", .target = "/clients/" + gone, .cookie = session}).status,
        200);
    EXPECT_EQ(traces(db, clientTexts), std::vector<std::string>{});

    // The account closed, its name, address and every record with it.
    const std::vector<std::string> accountTexts{"Ownerwithaname", "owner@example.com", "Other 7"};
    ASSERT_FALSE(traces(db, accountTexts).empty());
    EXPECT_EQ(post(port, "/settings/close-account", "password=pw", session).status, 302);
    EXPECT_EQ(sql.number("SELECT count(*) FROM accounts WHERE account_id = " + n(account)), 0);
    EXPECT_EQ(traces(db, accountTexts), std::vector<std::string>{});
}

}  // namespace
}  // namespace crm::testing
