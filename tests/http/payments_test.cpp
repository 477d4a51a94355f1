// The payment pages against the server binary: the page as sent, amounts,
// the paid box and its round trip through the edit row, methods, filters and
// option windows, the foreign-id checks and the account scope of every route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/record_pages.hpp"

namespace crm::testing {
namespace {

const std::vector<std::pair<std::string, std::string>> kMethods = {
    {"PIX", "PIX"},
    {"Dinheiro", "Dinheiro"},
    {"Débito", "Débito"},
    {"Crédito à Vista", "Crédito à Vista"},
    {"Parcelado", "Parcelado"},
    {"Boleto", "Boleto"},
    {"Transferência Bancária", "Transferência Bancária"},
};

class PaymentsTest : public RecordPagesTest {
protected:
    std::string list(const Account& a, const std::string& query = "") {
        const auto res = get(port_, "/payments" + query, a.session);
        EXPECT_EQ(res.status, 200);
        return res.body;
    }

    // Creates a payment through the form and returns its id.
    std::int64_t create(const Account& a, const std::string& body) {
        EXPECT_EQ(post(port_, "/payments", body, a.session).status, 200);
        return sql_->number("SELECT max(payment_id) FROM payments");
    }

    std::string stored(std::int64_t id) {
        return sql_->text(
            "SELECT client_id || '|' || customer_id || '|' || schedule_id || '|' || has_paid || "
            "'|' || printf('%.2f', amount) || '|' || payment_date || '|' || payment_method "
            "FROM payments WHERE payment_id = " +
            n(id));
    }

    static std::string form(std::int64_t client, std::int64_t customer) {
        return "client_id=" + n(client) + "&customer_id=" + n(customer);
    }

    // The amounts of the listed payments, in page order.
    static std::vector<std::string> amounts(const std::string& page) {
        std::vector<std::string> out;
        for (const auto& cells : recordRows(page)) out.push_back(cells.at(2));
        return out;
    }

    static std::string editRow(std::int64_t id) { return "<tr id=\"editPay" + n(id) + "\""; }
};

TEST_F(PaymentsTest, EveryRouteNeedsASession) {
    const auto before = sql_->number("SELECT count(*) FROM payments");
    expectEveryRouteGuarded("/payments");
    EXPECT_EQ(sql_->number("SELECT count(*) FROM payments"), before);
}

// One payment whose every shown value needs escaping, recorded through the
// form: the whole list page and the detail page as sent.
TEST_F(PaymentsTest, PagesAsSentWithEveryValueEscaped) {
    const auto me = signUp();
    const auto client = addClient(me, "Zoë <b>&\"'");
    const auto customer = addCustomer(client, "Ñandú & \"Co\"");
    auto res = post(port_, "/payments",
                    form(client, customer) +
                        "&has_paid=on&amount=12.5&payment_date=" + formEncode("2026-05-01\"x") +
                        "&payment_method=" + formEncode("<Cash> & 'co'"),
                    me.session);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("HX-Refresh"), "true");
    EXPECT_FALSE(res.hasHeader("Content-Type"));
    EXPECT_EQ(res.body, "");
    const auto id = sql_->number("SELECT max(payment_id) FROM payments");
    EXPECT_EQ(stored(id), n(client) + "|" + n(customer) + "|0|1|12.50|2026-05-01\"x|<Cash> & 'co'");

    const std::vector<std::pair<std::string, std::string>> values = {
        {"{clients}", "<option value=\"" + n(client) +
                          "\">Zoë &lt;b&gt;&amp;&#34;&#39;</option><option value=\"" +
                          n(me.client) + "\">Owner</option>"},
        {"{customers}", "<option value=\"" + n(customer) + "\">Ñandú &amp; &#34;Co&#34;</option>"},
        {"{methods}",
         "<option value=\"PIX\">PIX</option><option value=\"Dinheiro\">Dinheiro</option>"
         "<option value=\"Débito\">Débito</option>"
         "<option value=\"Crédito à Vista\">Crédito à Vista</option>"
         "<option value=\"Parcelado\">Parcelado</option><option value=\"Boleto\">Boleto</option>"
         "<option value=\"Transferência Bancária\">Transferência Bancária</option>"},
        {"{C}", "Zoë &lt;b&gt;&amp;&#34;&#39;"},
        {"{CU}", "Ñandú &amp; &#34;Co&#34;"},
        {"{M}", "&lt;Cash&gt; &amp; &#39;co&#39;"},
        {"{c}", n(client)},
        {"{cu}", n(customer)},
        {"{id}", n(id)},
    };
    res = get(port_, "/payments", me.session);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(res.body, fill(R"(<!DOCTYPE html>
<html>
<head>
<script src="https://unpkg.com/htmx.org@1.9.10" integrity="sha384-D1Kt99CQMDuVetoL1lrYwg5t+9QdHe7NLX/SoJYkXDFfX37iInKRy5xLSi8nO7UC" crossorigin="anonymous"></script>
<style>.edit-row{display:none}</style>
</head>
<body>
<h1>Payments</h1>
<button class="btn" onclick="document.getElementById('paymentForm').style.display='block'">Add Payment</button>
<div id="paymentForm" style="display:none; margin-top:1rem;">
<form hx-post="/payments" hx-target="#paymentList">
<select name="client_id" required><option value="">Select Client</option>{clients}</select>
<select name="customer_id" required><option value="">Select Customer</option>{customers}</select>
<input type="checkbox" name="has_paid"><label>Paid</label>
<input type="number" name="amount" placeholder="Amount" step="0.01">
<input type="date" name="payment_date">
<select name="payment_method"><option value="">Select Payment Method</option>{methods}</select>
<button type="submit">Add</button>
</form>
</div>
<table>
<thead><tr><th>Client</th><th>Customer</th><th>Amount</th><th>Paid</th><th>Date</th><th>Method</th><th>Actions</th></tr></thead>
<tbody id="paymentList">
<tr><td>{C}</td><td>{CU}</td><td>12.50</td><td>Yes</td><td>2026-05-01&#34;x</td><td>{M}</td><td><a href="/payments/{id}">View</a> <button type="button" onclick="document.getElementById('editPay{id}').style.display='table-row'">Edit</button> <form method="DELETE" style="display:inline" hx-delete="/payments/{id}" hx-target="closest tr"><button type="submit">Delete</button></form></td></tr>
<tr id="editPay{id}" style="display:none"><td colspan="7"><form hx-put="/payments/{id}" hx-target="#paymentList" hx-swap="innerHTML">
<select name="client_id"><option value="{c}">{C}</option>{clients}</select>
<select name="customer_id"><option value="{cu}">{CU}</option>{customers}</select>
<input type="checkbox" name="has_paid" checked>
<input type="number" name="amount" value="12.50" step="0.01">
<input type="date" name="payment_date" value="2026-05-01&#34;x">
<select name="payment_method"><option value="{M}">{M}</option>{methods}</select>
<button type="submit">Save</button>
</form></td></tr>
</tbody></table></body></html>)",
                             values));

    res = get(port_, "/payments/" + n(id), me.session);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(res.body, fill("<!DOCTYPE html><body><h1>Payment</h1><p>Amount: 12.50</p>"
                             "<p>Paid: true</p><p>Method: {M}</p>"
                             "<a href=\"/payments\">Back</a></body></html>",
                             values));
}

TEST_F(PaymentsTest, EmptyListKeepsTheFormsLeadingOptions) {
    const auto me = signUp();
    const auto page = list(me);
    EXPECT_TRUE(page.ends_with("<tbody id=\"paymentList\">\n</tbody></table></body></html>"));
    EXPECT_EQ(labels(page, "paymentForm", "client_id"),
              (std::vector<std::string>{"Select Client", "Owner"}));
    EXPECT_EQ(labels(page, "paymentForm", "customer_id"),
              (std::vector<std::string>{"Select Customer"}));
    auto methods = kMethods;
    methods.insert(methods.begin(), {"", "Select Payment Method"});
    EXPECT_EQ(options(page, "paymentForm", "payment_method"), methods);
}

// Amounts show with two decimals in the cell, the edit row and the detail
// page; what is no finite number is stored as 0.
TEST_F(PaymentsTest, Amounts) {
    const auto me = signUp();
    const auto customer = addCustomer(me.client, "Ann");
    struct Case {
        std::string sent, shown;
    };
    const Case cases[] = {
        {"&amount=10", "10.00"},    {"&amount=12.5", "12.50"}, {"&amount=-3.456", "-3.46"},
        {"&amount=1e3", "1000.00"}, {"&amount=", "0.00"},      {"", "0.00"},
        {"&amount=abc", "0.00"},    {"&amount=nan", "0.00"},   {"&amount=-inf", "0.00"},
        {"&amount=1e999", "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        const auto id = create(me, form(me.client, customer) + c.sent);
        EXPECT_EQ(sql_->text("SELECT typeof(amount) FROM payments WHERE payment_id = " + n(id)),
                  "real");
        const auto page = list(me);
        EXPECT_EQ(amounts(page).front(), c.shown);
        EXPECT_NE(page.find("<input type=\"number\" name=\"amount\" value=\"" + c.shown +
                            "\" step=\"0.01\">"),
                  std::string::npos);
        EXPECT_NE(get(port_, "/payments/" + n(id), me.session)
                      .body.find("<p>Amount: " + c.shown + "</p>"),
                  std::string::npos);
        sql_->exec("DELETE FROM payments WHERE payment_id = " + n(id));
    }
}

// Only the value a ticked box sends, "on", stores the payment as paid.
TEST_F(PaymentsTest, PaidFlag) {
    const auto me = signUp();
    const auto customer = addCustomer(me.client, "Ann");
    struct Case {
        std::string sent;
        bool paid;
    };
    const Case cases[] = {{"&has_paid=on", true}, {"", false},
                          {"&has_paid=", false},  {"&has_paid=true", false},
                          {"&has_paid=1", false}, {"&has_paid=ON", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        const auto id = create(me, form(me.client, customer) + c.sent);
        EXPECT_EQ(sql_->number("SELECT has_paid FROM payments WHERE payment_id = " + n(id)),
                  c.paid ? 1 : 0);
        const auto page = list(me);
        EXPECT_EQ(recordRows(page).front().at(3), c.paid ? "Yes" : "No");
        EXPECT_NE(page.find(editRow(id)), std::string::npos);
        const auto box =
            page.find("<input type=\"checkbox\" name=\"has_paid\"", page.find(editRow(id)));
        EXPECT_EQ(page.substr(box, page.find('>', box) - box + 1),
                  c.paid ? "<input type=\"checkbox\" name=\"has_paid\" checked>"
                         : "<input type=\"checkbox\" name=\"has_paid\">");
        EXPECT_NE(get(port_, "/payments/" + n(id), me.session)
                      .body.find(c.paid ? "<p>Paid: true</p>" : "<p>Paid: false</p>"),
                  std::string::npos);
        sql_->exec("DELETE FROM payments WHERE payment_id = " + n(id));
    }
    // Any stored value but 1 reads as unpaid.
    const auto id = addPayment(me.client, customer, 5);
    sql_->exec("UPDATE payments SET has_paid = 2 WHERE payment_id = " + n(id));
    EXPECT_EQ(recordRows(list(me)).front().at(3), "No");
}

// The edit row sends what it shows: a paid payment's box starts ticked, so
// fixing its date keeps it paid; unticking it makes it unpaid.
TEST_F(PaymentsTest, PaidBoxRoundTrip) {
    const auto me = signUp();
    const auto customer = addCustomer(me.client, "Ann");
    const auto id = create(me, form(me.client, customer) +
                                   "&has_paid=on&amount=20&payment_date=2026-01-01"
                                   "&payment_method=" +
                                   formEncode("Crédito à Vista"));
    const auto page = list(me);
    ASSERT_NE(page.find(editRow(id)), std::string::npos);
    ASSERT_NE(page.find("name=\"has_paid\" checked>", page.find(editRow(id))), std::string::npos);

    // The fields the edit row sends as it opens, with the date changed.
    const std::string kept =
        form(me.client, customer) + "&amount=20.00&payment_method=" + formEncode("Crédito à Vista");
    auto res = send("PUT", "/payments/" + n(id), me.session,
                    kept + "&has_paid=on&payment_date=2026-02-02");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("HX-Refresh"), "true");
    EXPECT_EQ(stored(id),
              n(me.client) + "|" + n(customer) + "|0|1|20.00|2026-02-02|Crédito à Vista");
    EXPECT_EQ(recordRows(list(me)).front().at(3), "Yes");

    res = send("PUT", "/payments/" + n(id), me.session, kept + "&payment_date=2026-02-02");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(stored(id),
              n(me.client) + "|" + n(customer) + "|0|0|20.00|2026-02-02|Crédito à Vista");
    EXPECT_EQ(recordRows(list(me)).front().at(3), "No");
}

// Any method is stored as sent; the edit row offers the stored one first,
// then the seven offered ones.
TEST_F(PaymentsTest, MethodsAreStoredAndOfferedAsSent) {
    const auto me = signUp();
    const auto customer = addCustomer(me.client, "Ann");
    for (const std::string method : {"Transferência Bancária", "Cheque", ""}) {
        SCOPED_TRACE(method);
        const auto id =
            create(me, form(me.client, customer) + "&payment_method=" + formEncode(method));
        EXPECT_EQ(sql_->text("SELECT payment_method FROM payments WHERE payment_id = " + n(id)),
                  method);
        const auto page = list(me);
        EXPECT_EQ(recordRows(page).front().at(5), method);
        auto want = kMethods;
        want.insert(want.begin(), {method, method});
        EXPECT_EQ(options(page, editRow(id), "payment_method"), want);
        sql_->exec("DELETE FROM payments WHERE payment_id = " + n(id));
    }
}

// Client and customer must lie in the caller's account, and so must an
// appointment other than 0 on create. An edit never reads "schedule_id" and
// keeps the stored one.
TEST_F(PaymentsTest, ForeignIdChecks) {
    const auto me = signUp();
    const auto them = signUp();
    const auto customer = addCustomer(me.client, "Mine");
    const auto service = addService(me.client, "Cut");
    const auto theirCustomer = addCustomer(them.client, "Theirs");
    const auto mySchedule = addSchedule(me.client, customer, service, "2026-01-01");
    const auto theirSchedule =
        addSchedule(them.client, theirCustomer, addService(them.client, "Theirs"), "2026-01-01");
    const auto id = addPayment(me.client, customer, 5, "PIX", mySchedule);
    const auto before = stored(id);

    struct Refused {
        std::string name, body;
    };
    std::vector<Refused> refused;
    const std::pair<std::string, std::string> bad[] = {{"absent", ""},
                                                       {"empty", "="},
                                                       {"malformed", "=abc"},
                                                       {"zero", "=0"},
                                                       {"unknown", "=999999"}};
    for (const auto& [variant, value] : bad) {
        const std::string client = value.empty() ? "" : "client_id" + value;
        const std::string cust = value.empty() ? "" : "customer_id" + value;
        refused.push_back({"client " + variant, client + "&customer_id=" + n(customer)});
        refused.push_back({"customer " + variant, "client_id=" + n(me.client) + "&" + cust});
    }
    refused.push_back({"client of another account",
                       "client_id=" + n(them.client) + "&customer_id=" + n(customer)});
    refused.push_back({"customer of another account",
                       "client_id=" + n(me.client) + "&customer_id=" + n(theirCustomer)});
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const auto count = sql_->number("SELECT count(*) FROM payments");
        auto res = post(port_, "/payments", r.body + "&amount=7&has_paid=on", me.session);
        EXPECT_EQ(res.status, 400);
        EXPECT_EQ(res.body, "Invalid client\n");
        EXPECT_EQ(res.header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(sql_->number("SELECT count(*) FROM payments"), count);

        res = send("PUT", "/payments/" + n(id), me.session, r.body + "&amount=7&has_paid=on");
        EXPECT_EQ(res.status, 400);
        EXPECT_EQ(res.body, "Invalid client\n");
        EXPECT_EQ(stored(id), before);
    }

    // The appointment on create: 0 (also when absent or malformed) is not
    // checked; another one must lie in the account.
    struct Schedule {
        std::string sent;
        int status;
        std::string kept;
    };
    const Schedule schedules[] = {
        {"", 200, "0"},
        {"&schedule_id=0", 200, "0"},
        {"&schedule_id=abc", 200, "0"},
        {"&schedule_id=" + n(mySchedule), 200, n(mySchedule)},
        {"&schedule_id=999999", 400, ""},
        {"&schedule_id=" + n(theirSchedule), 400, ""},
    };
    for (const Schedule& s : schedules) {
        SCOPED_TRACE("schedule_id " + s.sent);
        const auto count = sql_->number("SELECT count(*) FROM payments");
        const auto res = post(port_, "/payments", form(me.client, customer) + s.sent, me.session);
        EXPECT_EQ(res.status, s.status);
        if (s.status == 200) {
            EXPECT_EQ(sql_->text("SELECT schedule_id FROM payments WHERE payment_id = (SELECT "
                                 "max(payment_id) FROM payments)"),
                      s.kept);
        } else {
            EXPECT_EQ(res.body, "Invalid client\n");
            EXPECT_EQ(sql_->number("SELECT count(*) FROM payments"), count);
        }
    }

    // An edit keeps the appointment, whatever "schedule_id" it sends.
    const std::string sends[] = {"", "&schedule_id=0", "&schedule_id=" + n(theirSchedule)};
    for (const std::string& sent : sends) {
        SCOPED_TRACE("edit with " + sent);
        const auto res = send("PUT", "/payments/" + n(id), me.session,
                              form(me.client, customer) + "&amount=9" + sent);
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(sql_->number("SELECT schedule_id FROM payments WHERE payment_id = " + n(id)),
                  mySchedule);
    }
}

// "client_id" narrows the payments and the customer select, not the client
// select; payments come newest first.
TEST_F(PaymentsTest, Filters) {
    const auto me = signUp();
    const auto them = signUp();
    const auto a = addClient(me, "A");
    const auto b = addClient(me, "B");
    const auto cuA = addCustomer(a, "CuA");
    const auto cuB = addCustomer(b, "CuB");
    addPayment(a, cuA, 1);
    addPayment(b, cuB, 2);
    addPayment(a, cuB, 3);

    struct Case {
        std::string query;
        std::vector<std::string> amounts, customers;
    };
    const std::vector<std::string> all = {"3.00", "2.00", "1.00"};
    const std::vector<std::string> allCustomers = {"Select Customer", "CuB", "CuA"};
    const Case cases[] = {
        {"", all, allCustomers},
        {"?client_id=0", all, allCustomers},
        {"?client_id=-1", all, allCustomers},
        {"?client_id=abc", all, allCustomers},
        {"?client_id=" + n(a), {"3.00", "1.00"}, {"Select Customer", "CuA"}},
        {"?client_id=" + n(b), {"2.00"}, {"Select Customer", "CuB"}},
        {"?customer_id=" + n(cuA), all, allCustomers},
        {"?client_id=" + n(them.client), {}, {"Select Customer"}},
        {"?limit=1&offset=1", {"2.00"}, {"Select Customer", "CuA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto page = list(me, c.query);
        EXPECT_EQ(amounts(page), c.amounts);
        EXPECT_EQ(labels(page, "paymentForm", "client_id").size(),
                  c.query.starts_with("?limit=1") ? 2u : 4u);
        EXPECT_EQ(labels(page, "paymentForm", "customer_id"), c.customers);
    }
}

// The selects take the page's own limit and offset. A client or customer
// outside that window, or with an empty name, is shown by its id, in its cell
// and as the label of its edit row's leading option.
TEST_F(PaymentsTest, OptionWindowsAndNamesByID) {
    const auto me = signUp();
    std::vector<std::int64_t> clients, customers;
    for (int i = 1; i <= 25; ++i) {
        clients.push_back(addClient(me, "C" + std::to_string(i)));
        customers.push_back(addCustomer(me.client, "Cu" + std::to_string(i)));
    }
    const auto nameless = addCustomer(me.client, "");
    // 21 payments, so that "offset" 20 leaves the oldest one, which names
    // the newest client and customer.
    const auto oldest = addPayment(clients.back(), customers.back(), 1);
    for (int i = 2; i <= 21; ++i) addPayment(me.client, nameless, i);

    auto page = list(me, "?offset=20");
    EXPECT_EQ(labels(page, "paymentForm", "client_id"),
              (std::vector<std::string>{"Select Client", "C5", "C4", "C3", "C2", "C1", "Owner"}));
    EXPECT_EQ(
        labels(page, "paymentForm", "customer_id"),
        (std::vector<std::string>{"Select Customer", "Cu6", "Cu5", "Cu4", "Cu3", "Cu2", "Cu1"}));
    const auto rows = recordRows(page);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().at(0), n(clients.back()));
    EXPECT_EQ(rows.front().at(1), n(customers.back()));
    EXPECT_EQ(options(page, editRow(oldest), "client_id").front(),
              std::make_pair(n(clients.back()), n(clients.back())));
    EXPECT_EQ(options(page, editRow(oldest), "customer_id").front(),
              std::make_pair(n(customers.back()), n(customers.back())));
    EXPECT_EQ(labels(page, editRow(oldest), "customer_id").size(), 7u);

    page = list(me);
    EXPECT_EQ(recordRows(page).size(), 20u);
    EXPECT_EQ(recordRows(page).front().at(1), n(nameless));
    EXPECT_EQ(options(page, "editPay", "customer_id").front(),
              std::make_pair(n(nameless), n(nameless)));
}

TEST_F(PaymentsTest, DeleteRemovesThePayment) {
    const auto me = signUp();
    const auto id = addPayment(me.client, addCustomer(me.client, "Ann"), 5);
    const auto res = send("DELETE", "/payments/" + n(id), me.session);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "");
    EXPECT_FALSE(res.hasHeader("Content-Type"));
    EXPECT_EQ(sql_->number("SELECT count(*) FROM payments WHERE payment_id = " + n(id)), 0);
    EXPECT_EQ(get(port_, "/payments/" + n(id), me.session).status, 404);
}

TEST_F(PaymentsTest, FailingDeleteAnswers400WithTheError) {
    const auto me = signUp();
    const auto id = addPayment(me.client, addCustomer(me.client, "Ann"), 5);
    expectFailingDeleteReported("payments", "payment_id", "/payments", id, me.session);
}

// Any of the three queries failing answers 500 with its error.
TEST_F(PaymentsTest, FailingQueryAnswers500) {
    const auto me = signUp();
    const auto customer = addCustomer(me.client, "Ann");
    const auto id = addPayment(me.client, customer, 5);
    expectListFailures(
        "/payments", me.session,
        {{"UPDATE payments SET payment_method = NULL WHERE payment_id = " + n(id),
          "UPDATE payments SET payment_method = 'PIX' WHERE payment_id = " + n(id),
          "sql: Scan error on column index 7, name \"payment_method\": converting NULL to "
          "string is unsupported"},
         {"UPDATE customers SET phone = NULL WHERE customer_id = " + n(customer),
          "UPDATE customers SET phone = '' WHERE customer_id = " + n(customer),
          "sql: Scan error on column index 3, name \"phone\": converting NULL to string is "
          "unsupported"}});
}

// Another account's payment is never listed nor its client and customer
// offered, and every route by its id leaves it alone.
TEST_F(PaymentsTest, AnotherAccountsPaymentsAreOutOfReach) {
    const auto me = signUp();
    const auto them = signUp();
    const auto theirs = addPayment(them.client, addCustomer(them.client, "TheirCustomer"), 77);

    const auto page = list(me);
    EXPECT_TRUE(recordRows(page).empty());
    EXPECT_EQ(page.find("TheirCustomer"), std::string::npos);
    EXPECT_EQ(labels(page, "paymentForm", "client_id"),
              (std::vector<std::string>{"Select Client", "Owner"}));
    expectOutOfReach("/payments", theirs, me.session, "Payment not found",
                     form(me.client, addCustomer(me.client, "Mine")) + "&amount=1&has_paid=on",
                     [&] { return stored(theirs); });
}

}  // namespace
}  // namespace crm::testing
