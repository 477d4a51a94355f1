#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/server_process.hpp"

namespace crm::testing {

// One server process with the default flags and its own database, started
// once for the tests of a suite (`Base` is the suite's GoogleTest fixture).
// The tests share its file, so each signs up accounts of its own
// (signUpAccount) and looks only at their rows.
template <class Base>
class SharedServer : public Base {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<ServerProcess>();
        port_ = server_->port();
    }
    static void TearDownTestSuite() { server_.reset(); }

    static inline std::unique_ptr<ServerProcess> server_;
    static inline unsigned short port_ = 0;
};

using ServerSuite = SharedServer<::testing::Test>;

}  // namespace crm::testing
