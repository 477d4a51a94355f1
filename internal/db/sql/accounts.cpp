#include "internal/db/sql/accounts.hpp"

#include <utility>

#include "internal/db/sql/sessions.hpp"

namespace crm::db::sql {

Accounts::Accounts(Database& db)
    : db_(db),
      insert_(std::string("INSERT INTO accounts (email, name, password, created_at) "
                          "VALUES (?, ?, ?, ?)") +
              (db.dialect().returning() ? " RETURNING account_id" : "")) {}

std::optional<SignUpFailure> Accounts::signUp(const NewAccount& account,
                                              const NewSession& session) {
    // A failed commit stored nothing, like a failed account insert; two
    // sign-ups of one address meet at the unique e-mail.
    SignUpStep step = SignUpStep::Account;
    const Err err = db_.write([&](Session& tx) -> Err {
        const auto created = [&]() -> Result<std::tuple<std::int64_t>> {
            if (tx.dialect().returning()) {
                return tx.queryRow<std::int64_t>(insert_, account.email, account.name,
                                                 account.passwordHash, account.createdAt);
            }
            const auto inserted = tx.exec(insert_, account.email, account.name,
                                          account.passwordHash, account.createdAt);
            if (!inserted) return inserted.error();
            return tx.queryRow<std::int64_t>("SELECT account_id FROM accounts WHERE email = ?",
                                             account.email);
        }();
        if (!created) return created.err();
        const auto [accountID] = *created;

        step = SignUpStep::Client;
        const auto client =
            tx.exec("INSERT INTO clients (account_id, name, created_at) VALUES (?, ?, ?)",
                    accountID, account.name, account.createdAt);
        if (!client) return client.err();
        if (!account.language.empty()) {
            const auto settings = tx.exec(
                "INSERT INTO account_settings (account_id, language, updated_at) VALUES (?, ?, ?)",
                accountID, account.language, account.createdAt);
            if (!settings) return settings.err();
        }

        step = SignUpStep::Session;
        NewSession started = session;
        started.accountID = accountID;
        return insertSession(tx, started);
    });
    if (!err) return std::nullopt;
    return SignUpFailure{*err, step};
}

Result<Credentials> Accounts::credentials(std::string_view email) {
    auto row = db_.queryRow<std::int64_t, std::string>(
        "SELECT account_id, password FROM accounts WHERE email = ?", email);
    if (!row) return std::move(row).error();
    auto& [accountID, hash] = *row;
    return Credentials{accountID, std::move(hash)};
}

Result<bool> Accounts::anyAccount() {
    auto row =
        db_.queryRow<std::int64_t>("SELECT count(*) FROM (SELECT 1 FROM accounts LIMIT 1) AS a");
    if (!row) return std::move(row).error();
    return std::get<0>(*row) != 0;
}

Result<AccountProfile> Accounts::profile(std::int64_t accountID) {
    auto row = db_.queryRow<std::string, std::string>(
        "SELECT name, email FROM accounts WHERE account_id = ?", accountID);
    if (!row) return std::move(row).error();
    auto& [name, email] = *row;
    return AccountProfile{std::move(name), std::move(email)};
}

Err Accounts::update(std::int64_t accountID, const AccountChange& change) {
    return db_.write([&](Session& tx) -> Err {
        if (change.name) {
            const auto result = tx.exec("UPDATE accounts SET name = ? WHERE account_id = ?",
                                        *change.name, accountID);
            if (!result) return result.err();
        }
        if (!change.passwordHash) return std::nullopt;
        const auto result = tx.exec("UPDATE accounts SET password = ? WHERE account_id = ?",
                                    *change.passwordHash, accountID);
        if (!result) return result.err();
        // Whoever else holds a session of the account may be the reason for
        // the change: only the session that made it stays.
        return tx
            .exec("DELETE FROM sessions WHERE account_id = ? AND session_id <> ?", accountID,
                  change.keepSession)
            .err();
    });
}

}  // namespace crm::db::sql
