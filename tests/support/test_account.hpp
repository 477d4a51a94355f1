#pragma once

#include <cstdint>
#include <string>

#include "tests/support/sql_file.hpp"

namespace crm::testing {

// An account signed up through the pages for one test.
struct TestAccount {
    std::string session;
    std::int64_t id = 0;
    std::int64_t client = 0;  // the client its sign-up made
    std::string email;
};

// An e-mail address that no other account of this test process has, so that
// tests sharing a server never sign up the same one.
std::string freshEmail(const std::string& stem = "owner");

// Signs up an account named `name` under a fresh address (password "pw") and
// reads its ids from the server's file `sql`; a sign-up that is not answered
// with the redirect fails the test.
TestAccount signUpAccount(unsigned short port, SqlFile& sql, const std::string& name = "Owner");

}  // namespace crm::testing
