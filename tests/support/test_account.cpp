#include "tests/support/test_account.hpp"

#include <atomic>

#include "tests/support/http_client.hpp"

namespace crm::testing {

std::string freshEmail(const std::string& stem) {
    static std::atomic<int> made{0};
    return stem + "-" + std::to_string(++made) + "@example.com";
}

TestAccount signUpAccount(unsigned short port, SqlFile& sql, const std::string& name) {
    TestAccount a;
    a.email = freshEmail();
    a.session = signUpSession(port, a.email, name);
    a.id = sql.number("SELECT coalesce(max(account_id), 0) FROM accounts WHERE email = '" +
                      a.email + "'");
    a.client = sql.number("SELECT coalesce(max(client_id), 0) FROM clients WHERE account_id = " +
                          std::to_string(a.id));
    return a;
}

}  // namespace crm::testing
