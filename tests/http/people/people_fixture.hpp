#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/http/agenda/agenda_fixture.hpp"

namespace crm::testing {

// The owner's day beyond the record pages: accounts in Portuguese or
// English, their customers found and booked, payments from the agenda.
class PeopleTest : public AgendaTest {
protected:
    Account signUpSpeaking(const std::string& language) {
        Account a = signUp();
        const auto res = post(
            port_, "/settings",
            "language=" + language + "&time_zone=America%2FSao_Paulo&country_code=55", a.session);
        EXPECT_EQ(res.status, 302);
        return a;
    }

    // The customer ids a search lists, in order.
    std::vector<std::string> found(const Account& a, const std::string& query) {
        const auto res = request(port_, {.target = "/people?q=" + formEncode(query),
                                         .cookie = a.session,
                                         .headers = {{"HX-Request", "true"}}});
        EXPECT_EQ(res.status, 200);
        return between(res.body, "<li><a href=\"/people/", "\"");
    }

    HttpResponse postAs(const Account& a, const std::string& target, const std::string& body,
                        bool htmx = false) {
        RequestSpec spec{.method = "POST", .target = target, .body = body, .cookie = a.session};
        if (htmx) spec.headers.push_back({"HX-Request", "true"});
        return request(port_, spec);
    }
};

}  // namespace crm::testing
