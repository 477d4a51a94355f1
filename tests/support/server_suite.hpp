#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/server_process.hpp"

namespace crm::testing {

// One server process, with its own database, shared by the tests of a suite.
class ServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<ServerProcess>();
        port_ = server_->port();
    }
    static void TearDownTestSuite() { server_.reset(); }

    static inline std::unique_ptr<ServerProcess> server_;
    static inline unsigned short port_ = 0;
};

}  // namespace crm::testing
