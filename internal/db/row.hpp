#pragma once

#include <cstdint>
#include <string>

#include "internal/db/error.hpp"

namespace crm::db {

// One row as read, column by column in the table's order: a NULL fails with
// the scan error for the field's kind ("int64", "int", "float64", "string").
class Row {
public:
    virtual Err read(int column, std::int64_t& out) = 0;
    virtual Err read(int column, int& out) = 0;
    virtual Err read(int column, double& out) = 0;
    virtual Err read(int column, std::string& out) = 0;

protected:
    ~Row() = default;
};

}  // namespace crm::db
