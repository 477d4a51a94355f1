#pragma once

#include <utility>
#include <variant>

#include "internal/db/error.hpp"

namespace crm::db {

// What a storage call that returns something gives back: its value, or the
// storage error that kept it from one. Where "nothing found" is a failure to
// the caller, it is the no-rows error rather than a second kind of empty.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error err) : v_(std::in_place_index<1>, std::move(err)) {}

    // True when it holds a value.
    explicit operator bool() const noexcept { return v_.index() == 0; }

    T& operator*() & { return std::get<0>(v_); }
    const T& operator*() const& { return std::get<0>(v_); }
    T&& operator*() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }

    // The failure; only when there is no value.
    const Error& error() const& { return std::get<1>(v_); }
    Error&& error() && { return std::get<1>(std::move(v_)); }

    // The failure, or nothing on success: the shape of the calls that
    // return no value.
    Err err() const { return *this ? Err() : Err(error()); }

private:
    std::variant<T, Error> v_;
};

}  // namespace crm::db
