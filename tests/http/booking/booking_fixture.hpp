#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/record_pages.hpp"

namespace crm::testing {

// 2026-12-18T03:30:00Z: Friday 00:30 in America/Sao_Paulo (UTC-3).
inline constexpr const char* kBookingNow = "1797564600";

// A server whose clock stands at kBookingNow, behind a trusted proxy on
// loopback: each booking says which client address it comes from
// (X-Forwarded-For), so that tests sharing the server never share an
// address's budget of bookings.
class BookingTest : public RecordPagesTest {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--clock", kBookingNow, "--trust-proxy", "127.0.0.1/32"},
            CRM_SOURCE_DIR, true);
        port_ = server_->port();
    }

    // An account in America/Sao_Paulo, speaking `language` when given.
    Account owner(const std::string& language = "") {
        Account a = signUp();
        std::string form = "time_zone=America%2FSao_Paulo&country_code=55";
        if (!language.empty()) form += "&language=" + language;
        EXPECT_EQ(post(port_, "/settings", form, a.session).status, 302);
        return a;
    }

    std::int64_t addService(std::int64_t client, const std::string& name,
                            const std::string& duration, double price) {
        return insert(
            "services", "client_id, name, price, description, duration",
            n(client) + ", " + lit(name) + ", " + std::to_string(price) + ", '', " + lit(duration));
    }
    std::int64_t addCustomer(std::int64_t client, const std::string& name,
                             const std::string& phone) {
        return insert("customers", "client_id, name, phone, birth_date, instagram",
                      n(client) + ", " + lit(name) + ", " + lit(phone) + ", '', ''");
    }
    std::int64_t addAppointment(std::int64_t client, std::int64_t customer, std::int64_t service,
                                const std::string& date, const std::string& time,
                                const std::string& status = "pending") {
        return insert("scheduling", "client_id, customer_id, service_id, plan_date, time, status",
                      n(client) + ", " + n(customer) + ", " + n(service) + ", " + lit(date) + ", " +
                          lit(time) + ", " + lit(status));
    }

    // The settings form of a page open Monday to Saturday 09:00-12:00 and
    // 13:00-18:00 with `extra` fields after (later ones win on the server,
    // which reads the first: so `extra` replaces by name).
    static std::string settingsForm(std::int64_t client, const std::string& slug,
                                    const std::vector<std::pair<std::string, std::string>>& extra) {
        std::vector<std::pair<std::string, std::string>> fields{
            {"client_id", n(client)},
            {"enabled", "1"},
            {"slug", slug},
            {"language", "en"},
            {"hours_mon", "09:00-12:00, 13:00-18:00"},
            {"hours_tue", "09:00-12:00, 13:00-18:00"},
            {"hours_wed", "09:00-12:00, 13:00-18:00"},
            {"hours_thu", "09:00-12:00, 13:00-18:00"},
            {"hours_fri", "09:00-12:00, 13:00-18:00"},
            {"hours_sat", "09:00-12:00, 13:00-18:00"},
            {"hours_sun", ""},
            {"closed", ""},
            {"lead_minutes", "120"},
            {"horizon_days", "60"},
            {"step_minutes", "30"},
            {"buffer_minutes", "0"},
            {"cancel_hours", "12"},
        };
        for (const auto& [name, value] : extra) {
            const auto at = std::find_if(fields.begin(), fields.end(),
                                         [&](const auto& f) { return f.first == name; });
            if (at != fields.end()) {
                at->second = value;
            } else {
                fields.emplace_back(name, value);
            }
        }
        std::string form;
        for (const auto& [name, value] : fields) {
            if (name == "enabled" && value.empty()) continue;
            form += (form.empty() ? "" : "&") + name + "=" + formEncode(value);
        }
        return form;
    }

    // Saves the booking page of `client` (a redirect is expected).
    void openPage(const Account& a, std::int64_t client, const std::string& slug,
                  const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        const auto res =
            post(port_, "/settings/booking", settingsForm(client, slug, extra), a.session);
        ASSERT_EQ(res.status, 302) << res.body;
    }

    // A slug no other test of this process takes.
    static std::string freshSlug(const std::string& stem) {
        static std::atomic<int> next{0};
        return stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(next++);
    }

    // A client address no other request of this process comes from.
    static std::string freshAddress() {
        static std::atomic<int> next{1};
        const int i = next++;
        return "10." + std::to_string((i >> 16) & 255) + "." + std::to_string((i >> 8) & 255) +
               "." + std::to_string(i & 255);
    }

    HttpResponse book(const std::string& slug, const std::string& form,
                      const std::string& address = freshAddress()) {
        return request(port_, {.method = "POST",
                               .target = "/book/" + slug,
                               .body = form,
                               .headers = {{"X-Forwarded-For", address}}});
    }

    static std::string bookingForm(std::int64_t service, const std::string& date,
                                   const std::string& time, const std::string& name = "Ana",
                                   const std::string& phone = "(11) 98765-4321") {
        return "service=" + n(service) + "&date=" + date + "&time=" + formEncode(time) +
               "&name=" + formEncode(name) + "&phone=" + formEncode(phone) + "&website=";
    }

    // The start times a page or fragment offers, in order.
    static std::vector<std::string> offered(const std::string& page) {
        std::vector<std::string> out;
        const std::string open = "<input type=\"radio\" name=\"time\" value=\"";
        for (auto at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
            out.push_back(page.substr(at + open.size(), 5));
        }
        return out;
    }

    std::vector<std::string> timesOf(const std::string& slug, std::int64_t service,
                                     const std::string& date) {
        const auto res =
            get(port_, "/book/" + slug + "/times?service=" + n(service) + "&date=" + date);
        EXPECT_EQ(res.status, 200) << res.body;
        return offered(res.body);
    }

    // The private link's token in a confirmation page.
    static std::string tokenOf(const std::string& page) {
        const std::string open = "href=\"/book/manage/";
        const auto at = page.find(open + "");
        const auto link = page.find("\" id=\"private-link\"");
        if (at == std::string::npos || link == std::string::npos) return "";
        const auto start = page.rfind(open, link) + open.size();
        return page.substr(start, link - start);
    }

    std::int64_t count(const std::string& sql) { return sql_->number(sql); }
};

}  // namespace crm::testing
