#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"
#include "internal/db/session_store.hpp"

namespace crm::db {

// A sign-up: the account and the session it starts in. The account's first
// client takes the account's name.
struct NewAccount {
    std::string email;
    std::string name;
    std::string passwordHash;
    std::int64_t createdAt = 0;
    // The account's language ("pt-BR"), stored with it; empty: none chosen.
    std::string language;
};

// The step of a sign-up that failed, for the caller's message.
enum class SignUpStep { Account, Client, Session };

struct SignUpFailure {
    Error error;  // Fault::Taken when the e-mail address is already an account's
    SignUpStep step = SignUpStep::Account;
};

// What a login checks.
struct Credentials {
    std::int64_t accountID = 0;
    std::string passwordHash;
};

// What the account page shows.
struct AccountProfile {
    std::string name;
    std::string email;
};

// A change of the account page: a new name and a new password hash, each
// when given. A new hash ends every session of the account but `keepSession`.
struct AccountChange {
    std::optional<std::string> name;
    std::optional<std::string> passwordHash;
    std::string keepSession;
};

// The accounts.
class AccountStore {
public:
    virtual ~AccountStore() = default;

    // Stores the account, its first client, its language when given and its
    // session as one unit: all of them or, on failure, none.
    virtual std::optional<SignUpFailure> signUp(const NewAccount& account,
                                                const NewSession& session) = 0;

    // The account of e-mail address `email`; the no-rows error when none.
    virtual Result<Credentials> credentials(std::string_view email) = 0;

    // Whether any account exists; the storage error when it can't tell.
    virtual Result<bool> anyAccount() = 0;

    // The account `accountID`; the no-rows error when none.
    virtual Result<AccountProfile> profile(std::int64_t accountID) = 0;

    // Applies `change` as one unit: on failure the account is as it was.
    virtual Err update(std::int64_t accountID, const AccountChange& change) = 0;
};

}  // namespace crm::db
