// Form fields over their length limit, against the server binary.
#include <gtest/gtest.h>

#include "tests/support/http_client.hpp"
#include "tests/support/server_suite.hpp"
#include "tests/support/sql_file.hpp"

namespace crm::testing {
namespace {

class FormLimitsTest : public ServerSuite {};

// Every kind of write answers an overlong field with 400 and stores nothing
// of its request; at the limit the write goes through.
TEST_F(FormLimitsTest, OverlongFieldsAreRefusedWithNothingStored) {
    const auto signedUp =
        post(port_, "/auth/signup", "email=limits%40example.com&name=Lim&password=pw");
    const auto session = sessionCookie(signedUp);
    ASSERT_FALSE(session.empty());
    SqlFile sql(server_->dbTarget());
    const auto clientID = sql.text("SELECT client_id FROM clients WHERE name = 'Lim'");

    // Quotes grow fivefold on a page; they are counted as the byte each is.
    const auto text = [](std::size_t n) { return formEncode(std::string(n, '"')); };
    const std::string nameTooLong = "Field \"name\" is too long: at most 4096 bytes\n";
    const std::string notesTooLong = "Field \"notes\" is too long: at most 32768 bytes\n";
    struct Case {
        std::string name, method, target, body;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"name at the limit", "POST", "/clients", "name=" + text(4096), 200, ""},
        {"name over it", "POST", "/clients", "name=" + text(4097), 400, nameTooLong},
        {"notes at the limit", "POST", "/clients", "name=N&notes=" + text(32768), 200, ""},
        {"notes over it", "POST", "/clients", "name=N&notes=" + text(32769), 400, notesTooLong},
        {"field in the query string", "POST", "/clients?name=" + text(4097), "phone=1", 400,
         nameTooLong},
        {"field no handler reads", "POST", "/clients", "name=N&x=" + text(4097), 400,
         "Field \"x\" is too long: at most 4096 bytes\n"},
        {"odd field name", "POST", "/clients", "name=N&%3Cb%3E=" + text(4097), 400,
         "A form field is too long: at most 4096 bytes\n"},
        {"update", "PUT", "/clients/" + clientID, "name=" + text(4097), 400, nameTooLong},
        {"account name", "POST", "/auth/account", "name=" + text(4097), 400, nameTooLong},
        {"sign-up", "POST", "/auth/signup",
         "email=long%40example.com&password=pw&name=" + text(4097), 400, nameTooLong},
    };
    // Every stored text a refused request could have touched.
    const auto stored = [&] {
        return sql.text(
            "SELECT (SELECT count(*) FROM accounts) || '|' || (SELECT group_concat(name) FROM "
            "accounts) || '|' || (SELECT group_concat(name || coalesce(notes, '')) FROM clients)");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = stored();
        const auto res = request(
            port_, {.method = c.method, .target = c.target, .body = c.body, .cookie = session});
        EXPECT_EQ(res.status, c.status);
        if (c.status == 400) {
            EXPECT_EQ(res.body, c.message);
            EXPECT_EQ(res.header("Content-Type"), "text/plain; charset=utf-8");
            EXPECT_EQ(stored(), before);
        }
    }
    EXPECT_EQ(sql.number("SELECT count(*) FROM clients WHERE length(name) = 4096"), 1);
    EXPECT_EQ(sql.number("SELECT count(*) FROM clients WHERE length(notes) = 32768"), 1);
}

}  // namespace
}  // namespace crm::testing
