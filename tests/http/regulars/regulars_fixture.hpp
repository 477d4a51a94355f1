#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/http/agenda/agenda_fixture.hpp"

namespace crm::testing {

// The agenda's server (its clock on 2026-12-18) with what the pages of
// regular customers arrange and read: payments of an amount, raw counts,
// and values out of the markup.
class RegularsTest : public AgendaTest {
protected:
    std::int64_t owed(std::int64_t client, std::int64_t customer, const std::string& amount,
                      bool paid = false, std::int64_t schedule = 0) {
        return insert("payments",
                      "client_id, customer_id, schedule_id, has_paid, amount, payment_date, "
                      "payment_method",
                      n(client) + ", " + n(customer) + ", " + n(schedule) + ", " +
                          (paid ? "1" : "0") + ", " + amount + ", '2026-12-18', 'PIX'");
    }

    std::int64_t count(const std::string& table, const std::string& where = "1=1") {
        return sql_->number("SELECT count(*) FROM " + table + " WHERE " + where);
    }

    HttpResponse form(const Account& a, const std::string& target, const std::string& body) {
        return post(port_, target, body, a.session);
    }

    // The text between `open` and `close` after the first `open`; empty when
    // there is none.
    static std::string inside(const std::string& page, const std::string& open,
                              const std::string& close) {
        const auto at = page.find(open);
        if (at == std::string::npos) return "";
        const auto start = at + open.size();
        const auto end = page.find(close, start);
        return end == std::string::npos ? "" : page.substr(start, end - start);
    }

    // `text` as the pages' writer escapes it.
    static std::string escaped(const std::string& text) {
        std::string out;
        for (const char c : text) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&#34;";
                    break;
                case '\'':
                    out += "&#39;";
                    break;
                default:
                    out += c;
            }
        }
        return out;
    }

    // `html` with the writer's five escapes read back.
    static std::string unescape(std::string html) {
        const std::pair<const char*, const char*> escapes[] = {
            {"&lt;", "<"}, {"&gt;", ">"}, {"&#34;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
        for (const auto& [from, to] : escapes) {
            for (auto at = html.find(from); at != std::string::npos; at = html.find(from, at)) {
                html.replace(at, std::string(from).size(), to);
                at += std::string(to).size();
            }
        }
        return html;
    }
};

}  // namespace crm::testing
