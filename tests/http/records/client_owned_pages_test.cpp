// The customer and service pages against the server binary. Both kinds hang
// off a client and share their behaviour, so most tests run for each: the
// client check, the list's client filter and option window, escaping,
// account scope and the answers of every route.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/server_suite.hpp"
#include "tests/support/sql_file.hpp"
#include "tests/support/test_account.hpp"
#include "tests/support/test_store.hpp"

namespace crm::testing {
namespace {

struct Kind {
    std::string name;                 // for test names
    std::string prefix;               // "/customers"
    std::string table;                // "customers"
    std::string idColumn;             // "customer_id"
    std::string notFound;             // body of the view's 404
    std::string editRow;              // edit row id prefix
    std::string form;                 // every field but client_id, each needing escapes
    std::string stored;               // SQL over the row giving its fields joined by '|'
    std::string want;                 // what `stored` gives after `form`
    std::vector<std::string> shown;   // pieces of the list page after `form`
    std::vector<std::string> viewed;  // pieces of the detail page after `form`
};

// Names the case instead of dumping its bytes.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

const std::string kTricky = "Zoë <b>&\"'";
const std::string kShown = "Zoë &lt;b&gt;&amp;&#34;&#39;";

const Kind kCustomers{
    .name = "Customers",
    .prefix = "/customers",
    .table = "customers",
    .idColumn = "customer_id",
    .notFound = "Customer not found\n",
    .editRow = "editCust",
    .form = "name=" + formEncode(kTricky) + "&phone=" + formEncode("+55 <1>") +
            "&birth_date=" + formEncode("1990-01-02&") + "&instagram=" + formEncode("@z'"),
    .stored = "name || '|' || phone || '|' || birth_date || '|' || instagram",
    .want = kTricky + "|+55 <1>|1990-01-02&|@z'",
    .shown = {"<tr><td>" + kShown +
                  "</td><td>+55 &lt;1&gt;</td><td>1990-01-02&amp;</td>"
                  "<td>@z&#39;</td><td>",
              "<input type=\"text\" name=\"name\" value=\"" + kShown + "\">",
              "<input type=\"tel\" name=\"phone\" value=\"+55 &lt;1&gt;\">",
              "<input type=\"date\" name=\"birth_date\" value=\"1990-01-02&amp;\">",
              "<input type=\"text\" name=\"instagram\" value=\"@z&#39;\">"},
    .viewed = {"<!DOCTYPE html><body><h1>" + kShown +
               "</h1><p>Phone: +55 &lt;1&gt;</p><p>Birth Date: 1990-01-02&amp;</p>"
               "<p>Instagram: @z&#39;</p><a href=\"/customers\">Back</a></body></html>"},
};

const Kind kServices{
    .name = "Services",
    .prefix = "/services",
    .table = "services",
    .idColumn = "service_id",
    .notFound = "Service not found\n",
    .editRow = "editServ",
    .form = "name=" + formEncode(kTricky) + "&price=12.5&description=" +
            formEncode("Crédito à Vista <i>") + "&duration=" + formEncode("30\" min"),
    .stored = "name || '|' || price || '|' || description || '|' || duration",
    .want = kTricky + "|12.5|Crédito à Vista <i>|30\" min",
    .shown = {"<tr><td>" + kShown + "</td><td>12.50</td><td>30&#34; min</td><td>",
              "<input type=\"text\" name=\"name\" value=\"" + kShown + "\">",
              "<input type=\"number\" name=\"price\" value=\"12.50\" step=\"0.01\">",
              "<textarea name=\"description\">Crédito à Vista &lt;i&gt;</textarea>",
              "<input type=\"text\" name=\"duration\" value=\"30&#34; min\">"},
    .viewed = {"<!DOCTYPE html><body><h1>" + kShown +
               "</h1><p>Price: 12.50</p><p>Description: Crédito à Vista &lt;i&gt;</p>"
               "<p>Duration: 30&#34; min</p><a href=\"/services\">Back</a></body></html>"},
};

// The suite's tests share one server: each signs up two accounts of its own
// and looks only at the rows made since it began.
class ClientOwnedPages : public SharedServer<::testing::TestWithParam<Kind>> {
protected:
    void SetUp() override {
        sql_ = std::make_unique<SqlFile>(server_->dbTarget());
        before_ = sql_->number("SELECT coalesce(max(rowid), 0) FROM " + kind().table);
        const auto me = signUpAccount(port_, *sql_);
        const auto them = signUpAccount(port_, *sql_);
        mine_ = me.session;
        theirs_ = them.session;
        myClient_ = std::to_string(me.client);
        theirClient_ = std::to_string(them.client);
    }

    const Kind& kind() const { return GetParam(); }

    // The kind's rows made since the test began, to read from as from the
    // table.
    std::string ours() const {
        return "(SELECT * FROM " + kind().table + " WHERE rowid > " + std::to_string(before_) +
               ") AS ours";
    }

    HttpResponse send(const std::string& method, const std::string& target,
                      const std::string& session, const std::string& body = "") {
        return request(port_,
                       {.method = method, .target = target, .body = body, .cookie = session});
    }

    // Adds a record of the kind through the page and returns its id.
    std::string add(const std::string& session, const std::string& client,
                    const std::string& form = "name=X") {
        const auto res = post(port_, kind().prefix, "client_id=" + client + "&" + form, session);
        EXPECT_EQ(res.status, 200) << res.body;
        return sql_->text("SELECT max(" + kind().idColumn + ") FROM " + kind().table);
    }

    // A client of the account of `session`, dated after every other.
    std::string addClient(const std::string& session, const std::string& name) {
        EXPECT_EQ(post(port_, "/clients", "name=" + formEncode(name), session).status, 200);
        const auto id = sql_->text("SELECT max(client_id) FROM clients");
        sql_->exec(
            "UPDATE clients SET created_at = (SELECT max(created_at) FROM clients) + 1 "
            "WHERE client_id = " +
            id);
        return id;
    }

    std::string stored(const std::string& id) {
        return sql_->text("SELECT " + kind().stored + " FROM " + kind().table + " WHERE " +
                          kind().idColumn + " = " + id);
    }

    std::int64_t count() { return sql_->number("SELECT count(*) FROM " + ours()); }

    // The names in the page's record rows, in order.
    static std::vector<std::string> listedNames(const std::string& page) {
        std::vector<std::string> names;
        const std::regex row("<tr><td>([^<]*)</td>");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), row);
             it != std::sregex_iterator(); ++it) {
            names.push_back((*it)[1]);
        }
        return names;
    }

    std::unique_ptr<SqlFile> sql_;
    std::int64_t before_ = 0;  // the kind's last rowid before the test
    std::string mine_, theirs_, myClient_, theirClient_;
};

TEST_P(ClientOwnedPages, EveryRouteNeedsASession) {
    const auto one = kind().prefix + "/1";
    for (const auto& [method, target] :
         std::vector<std::pair<std::string, std::string>>{{"GET", kind().prefix},
                                                          {"POST", kind().prefix},
                                                          {"GET", one},
                                                          {"PUT", one},
                                                          {"DELETE", one}}) {
        SCOPED_TRACE(method + " " + target);
        const auto res = send(method, target, "", "client_id=" + myClient_ + "&name=x");
        EXPECT_EQ(res.status, 302);
        EXPECT_EQ(res.header("Location"), "/auth/login");
    }
    EXPECT_EQ(count(), 0);
}

TEST_P(ClientOwnedPages, RoutesOfThePrefix) {
    const auto& prefix = kind().prefix;
    struct Case {
        std::string method, target;
        int status;
        std::set<std::string> allow;
    };
    const Case cases[] = {
        {"GET", prefix + "/", 200, {}},
        {"GET", prefix + "?limit=5", 200, {}},
        {"HEAD", prefix, 405, {"GET", "POST"}},
        {"DELETE", prefix, 405, {"GET", "POST"}},
        {"POST", prefix + "/7", 405, {"GET", "PUT", "DELETE"}},
        {"GET", prefix + "/7/", 404, {}},
        {"GET", prefix + "/7/x", 404, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const auto res = send(c.method, c.target, mine_);
        EXPECT_EQ(res.status, c.status);
        const auto allow = res.headerValues("Allow");
        EXPECT_EQ(std::set<std::string>(allow.begin(), allow.end()), c.allow);
        if (c.status == 404) {
            EXPECT_EQ(res.body, "404 page not found\n");
        }
    }
}

TEST_P(ClientOwnedPages, CreateListViewUpdateDelete) {
    auto res = post(port_, kind().prefix, "client_id=" + myClient_ + "&" + kind().form, mine_);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("HX-Refresh"), "true");
    EXPECT_FALSE(res.hasHeader("Content-Type"));
    EXPECT_EQ(res.body, "");
    const auto id = sql_->text("SELECT max(" + kind().idColumn + ") FROM " + kind().table);
    EXPECT_EQ(stored(id), kind().want);
    EXPECT_EQ(sql_->text("SELECT client_id FROM " + ours()), myClient_);

    res = get(port_, kind().prefix, mine_);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
    for (const auto& piece : kind().shown)
        EXPECT_NE(res.body.find(piece), std::string::npos) << piece;
    EXPECT_NE(res.body.find("<tr id=\"" + kind().editRow + id + "\" style=\"display:none\">"),
              std::string::npos);
    EXPECT_NE(res.body.find("<form hx-put=\"" + kind().prefix + "/" + id + "\" hx-target=\"#" +
                            kind().table.substr(0, kind().table.size() - 1) +
                            "List\" hx-swap=\"innerHTML\">"),
              std::string::npos);
    EXPECT_EQ(res.body.find(kTricky), std::string::npos) << "an unescaped value";
    EXPECT_TRUE(res.body.ends_with("</tbody></table></body></html>"));

    res = get(port_, kind().prefix + "/" + id, mine_);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
    for (const auto& piece : kind().viewed) EXPECT_EQ(res.body, piece);

    // Every field is replaced by what the form sends: missing texts empty.
    const auto other = addClient(mine_, "Other");
    res = send("PUT", kind().prefix + "/" + id, mine_, "client_id=" + other + "&name=Renamed");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("HX-Refresh"), "true");
    EXPECT_FALSE(res.hasHeader("Content-Type"));
    EXPECT_EQ(res.body, "");
    EXPECT_EQ(stored(id),
              kind().name == "Services" ? byStore("Renamed|0.0||", "Renamed|0||") : "Renamed|||");
    EXPECT_EQ(sql_->text("SELECT client_id FROM " + ours()), other);

    res = send("DELETE", kind().prefix + "/" + id, mine_);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "");
    EXPECT_FALSE(res.hasHeader("Content-Type"));
    EXPECT_EQ(count(), 0);
    res = get(port_, kind().prefix + "/" + id, mine_);
    EXPECT_EQ(res.status, 404);
    EXPECT_EQ(res.body, kind().notFound);
}

TEST_P(ClientOwnedPages, CreateAndUpdateRefuseAClientOutsideTheAccount) {
    const auto id = add(mine_, myClient_, "name=Kept");
    struct Case {
        std::string name;
        std::string client;  // the form's client_id part
    };
    const Case cases[] = {
        {"absent", ""},
        {"empty", "client_id=&"},
        {"malformed", "client_id=abc&"},
        {"zero", "client_id=0&"},
        {"negative", "client_id=-1&"},
        {"unknown", "client_id=999&"},
        {"another account's", "client_id=" + theirClient_ + "&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = post(port_, kind().prefix, c.client + "name=New", mine_);
        EXPECT_EQ(res.status, 400);
        EXPECT_EQ(res.body, "Invalid client\n");
        EXPECT_FALSE(res.hasHeader("HX-Refresh"));
        res = send("PUT", kind().prefix + "/" + id, mine_, c.client + "name=Changed");
        EXPECT_EQ(res.status, 400);
        EXPECT_EQ(res.body, "Invalid client\n");
    }
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(sql_->text("SELECT name FROM " + ours()), "Kept");
}

TEST_P(ClientOwnedPages, ListsTheAccountsRecordsByClientFilter) {
    const auto second = addClient(mine_, "Second");
    add(mine_, myClient_, "name=OfFirst");
    add(mine_, second, "name=OfSecond");
    add(theirs_, theirClient_, "name=Foreign");
    sql_->exec("UPDATE " + kind().table + " SET created_at = " + kind().idColumn +
               " WHERE rowid > " + std::to_string(before_));

    struct Case {
        std::string query;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"", {"OfSecond", "OfFirst"}},
        {"?client_id=0", {"OfSecond", "OfFirst"}},
        {"?client_id=-1", {"OfSecond", "OfFirst"}},
        {"?client_id=abc", {"OfSecond", "OfFirst"}},
        {"?client_id=" + myClient_, {"OfFirst"}},
        {"?client_id=" + second, {"OfSecond"}},
        {"?client_id=" + theirClient_, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto res = get(port_, kind().prefix + c.query, mine_);
        ASSERT_EQ(res.status, 200);
        EXPECT_EQ(listedNames(res.body), c.names);
        // The client filter narrows the records, never the client options.
        EXPECT_NE(res.body.find("<option value=\"" + second + "\">Second</option>"),
                  std::string::npos);
        EXPECT_EQ(res.body.find("<option value=\"" + theirClient_ + "\""), std::string::npos);
    }
}

TEST_P(ClientOwnedPages, OptionWindowFollowsThePagingAndLabelsTheCurrentClient) {
    // 25 clients: the sign-up's "Owner" oldest, then C1 to C24, C24 newest.
    std::vector<std::string> clients{myClient_};
    for (int i = 1; i <= 24; ++i) clients.push_back(addClient(mine_, "C" + std::to_string(i)));
    const std::string newest = clients.back();
    // 21 records, the oldest of C24, so with offset 20 only it is listed.
    for (int i = 0; i < 21; ++i) add(mine_, newest, "name=R" + std::to_string(i));
    sql_->exec("UPDATE " + kind().table + " SET created_at = " + kind().idColumn +
               " WHERE rowid > " + std::to_string(before_));

    auto res = get(port_, kind().prefix + "?offset=20", mine_);
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(listedNames(res.body), std::vector<std::string>{"R0"});
    std::string window;
    for (const char* name : {"C4", "C3", "C2", "C1", "Owner"}) {
        const auto at =
            std::find(clients.begin(), clients.end(),
                      name == std::string("Owner") ? myClient_ : clients[std::stoi(name + 1)]);
        window += "<option value=\"" + *at + "\">" + name + "</option>";
    }
    EXPECT_NE(res.body.find("<select name=\"client_id\" required><option value=\"\">Select "
                            "Client</option>" +
                            window + "</select>"),
              std::string::npos);
    // C24 lies outside the window: its id labels the leading option.
    EXPECT_NE(res.body.find("<select name=\"client_id\"><option value=\"" + newest + "\">" +
                            newest + "</option>" + window + "</select>"),
              std::string::npos);

    // Inside the window the label is the client's name; an empty name gives the id.
    res = get(port_, kind().prefix + "?limit=1", mine_);
    EXPECT_NE(res.body.find("<select name=\"client_id\"><option value=\"" + newest +
                            "\">C24</option><option value=\"" + newest + "\">C24</option>"),
              std::string::npos);
    sql_->exec("UPDATE clients SET name = '' WHERE client_id = " + newest);
    res = get(port_, kind().prefix + "?limit=1", mine_);
    EXPECT_NE(res.body.find("<select name=\"client_id\"><option value=\"" + newest + "\">" +
                            newest + "</option><option value=\"" + newest + "\"></option>"),
              std::string::npos);
}

TEST_P(ClientOwnedPages, ClientNamesAreEscapedInEveryOption) {
    const auto client = addClient(mine_, kTricky);
    add(mine_, client);
    const auto page = get(port_, kind().prefix, mine_).body;
    const auto option = "<option value=\"" + client + "\">" + kShown + "</option>";
    EXPECT_NE(page.find("<option value=\"\">Select Client</option>" + option), std::string::npos);
    EXPECT_NE(page.find("<select name=\"client_id\">" + option + option), std::string::npos);
    EXPECT_EQ(page.find(kTricky), std::string::npos);
}

TEST_P(ClientOwnedPages, AnotherAccountsRecordIsOutOfReach) {
    const auto id = add(theirs_, theirClient_, kind().form);
    const auto one = kind().prefix + "/" + id;

    EXPECT_EQ(listedNames(get(port_, kind().prefix + "?limit=-1", mine_).body),
              std::vector<std::string>{});
    auto res = get(port_, one, mine_);
    EXPECT_EQ(res.status, 404);
    EXPECT_EQ(res.body, kind().notFound);

    // Even with a client of the caller's own account the record stays theirs.
    res = send("PUT", one, mine_, "client_id=" + myClient_ + "&name=Hijacked");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("HX-Refresh"), "true");
    res = send("DELETE", one, mine_);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "");
    EXPECT_EQ(stored(id), kind().want);
    EXPECT_EQ(sql_->text("SELECT client_id FROM " + ours()), theirClient_);
    EXPECT_EQ(get(port_, one, theirs_).status, 200);
}

TEST_P(ClientOwnedPages, MissingAndMalformedIds) {
    add(mine_, myClient_, "name=Kept");
    for (const char* id : {"999", "0", "abc", "-1", "99999999999999999999", "1.5"}) {
        SCOPED_TRACE(id);
        const auto one = kind().prefix + "/" + id;
        auto res = get(port_, one, mine_);
        EXPECT_EQ(res.status, 404);
        EXPECT_EQ(res.body, kind().notFound);
        res = send("PUT", one, mine_, "client_id=" + myClient_ + "&name=x");
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.header("HX-Refresh"), "true");
        res = send("DELETE", one, mine_);
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.body, "");
    }
    EXPECT_EQ(sql_->text("SELECT group_concat(name) FROM " + ours()), "Kept");
}

// A delete that fails is reported, so htmx does not empty a row that is
// still stored.
TEST_P(ClientOwnedPages, FailedDeleteAnswers400WithTheError) {
    const auto id = add(mine_, myClient_);
    sql_->exec("CREATE TRIGGER keep BEFORE DELETE ON " + kind().table +
               " BEGIN SELECT RAISE(ABORT, 'kept by a trigger'); END");
    auto res = send("DELETE", kind().prefix + "/" + id, mine_);
    EXPECT_EQ(res.status, 400);
    EXPECT_EQ(res.body, byStore("constraint failed: kept by a trigger (1811)\n",
                                "ERROR: kept by a trigger (SQLSTATE 23514)\n"));
    EXPECT_EQ(count(), 1);
    sql_->exec("DROP TRIGGER keep");
}

TEST_P(ClientOwnedPages, StorageFailuresAreReported) {
    const auto id = add(mine_, myClient_);
    sql_->exec("CREATE TRIGGER no_insert BEFORE INSERT ON " + kind().table +
               " BEGIN SELECT RAISE(ABORT, 'full'); END");
    sql_->exec("CREATE TRIGGER no_update BEFORE UPDATE ON " + kind().table +
               " BEGIN SELECT RAISE(ABORT, 'frozen'); END");
    auto res = post(port_, kind().prefix, "client_id=" + myClient_ + "&name=x", mine_);
    EXPECT_EQ(res.status, 400);
    EXPECT_EQ(res.body,
              byStore("constraint failed: full (1811)\n", "ERROR: full (SQLSTATE 23514)\n"));
    res = send("PUT", kind().prefix + "/" + id, mine_, "client_id=" + myClient_ + "&name=x");
    EXPECT_EQ(res.status, 400);
    EXPECT_EQ(res.body,
              byStore("constraint failed: frozen (1811)\n", "ERROR: frozen (SQLSTATE 23514)\n"));
    EXPECT_FALSE(res.hasHeader("HX-Refresh"));

    // Either query of the list page failing answers 500 with its text, the
    // client query's also when the records' succeeded.
    for (const std::string& table : {kind().table, std::string("clients")}) {
        SCOPED_TRACE(table);
        sql_->exec("ALTER TABLE " + table + " RENAME TO gone");
        res = get(port_, kind().prefix, mine_);
        EXPECT_EQ(res.status, 500);
        EXPECT_EQ(res.header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(res.body,
                  byStore("SQL logic error: no such table: " + table + " (1)\n",
                          "ERROR: relation \"" + table + "\" does not exist (SQLSTATE 42P01)\n"));
        sql_->exec("ALTER TABLE gone RENAME TO " + table);
    }
    sql_->exec("DROP TRIGGER no_insert; DROP TRIGGER no_update");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClientOwnedPages, ::testing::Values(kCustomers, kServices),
                         [](const auto& p) { return p.param.name; });

// --- what only services have: the price ---------------------------------------

class ServicePrices : public ClientOwnedPages {};

TEST_P(ServicePrices, StoredAndShownWithTwoDecimals) {
    struct Case {
        std::string sent;
        std::string stored;
        std::string shown;
    };
    const Case cases[] = {
        {"12.5", "12.5", "12.50"},
        {"20", "20.0", "20.00"},
        {"12.75", "12.75", "12.75"},
        {"-5", "-5.0", "-5.00"},
        {"", "0.0", "0.00"},
        {"abc", "0.0", "0.00"},
        {"1%2C5", "1.5", "1.50"},
        {"nan", "0.0", "0.00"},
        {"-NaN", "0.0", "0.00"},
        // A decimal comma alone reads as a point; any other comma as before.
        {"35%2C50", "35.5", "35.50"},
        {"1%2C234", "0.0", "0.00"},
        {"1.234%2C5", "0.0", "0.00"},
        {"inf", "0.0", "0.00"},
        {"-Infinity", "0.0", "0.00"},
        {"1e999", "0.0", "0.00"},
        {"%2BINF", "0.0", "0.00"},
        {"0.005", "0.005", "0.01"},
        {"1e3", "1000.0", "1000.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        sql_->exec("DELETE FROM services WHERE rowid > " + std::to_string(before_));
        const auto id = add(mine_, myClient_, "name=P&price=" + c.sent);
        EXPECT_EQ(sql_->text("SELECT price FROM " + ours()), c.stored);
        const auto page = get(port_, "/services", mine_).body;
        EXPECT_NE(page.find("<td>P</td><td>" + c.shown + "</td>"), std::string::npos);
        EXPECT_NE(page.find("name=\"price\" value=\"" + c.shown + "\" step=\"0.01\">"),
                  std::string::npos);
        EXPECT_NE(get(port_, "/services/" + id, mine_).body.find("<p>Price: " + c.shown + "</p>"),
                  std::string::npos);

        // The edit row sends the price back the same way.
        EXPECT_EQ(send("PUT", "/services/" + id, mine_,
                       "client_id=" + myClient_ + "&name=P&price=" + c.sent)
                      .status,
                  200);
        EXPECT_EQ(sql_->text("SELECT price FROM " + ours()), c.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Services, ServicePrices, ::testing::Values(kServices),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace crm::testing
