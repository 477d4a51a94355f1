// Every kind's records keep the same contract on every engine. A record with
// every field distinct reads back as stored, and an update reads back with
// the kind's updatable fields changed and the others kept: a value bound to
// the wrong placeholder, or a column read into the wrong field, shows as a
// field that comes back with another field's value. Another account reaches
// none of them, and a list shows the account's newest first, page by page.
// (The differential list test, list_owner_test.cpp, stays the reference for
// list order on SQLite files.)
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "tests/db/store_engines.hpp"

namespace crm::db::contract {
namespace {

constexpr std::int64_t kAccount = 7;
constexpr std::int64_t kOther = 8;

// A record whose every field differs from every other and from those of
// another `round`: numbers from 100 * round up, texts naming their column,
// so that a later round sorts after an earlier one by any column. The
// fields that name a client name `client`; a client names `account`.
template <class T>
T distinct(int round, std::int64_t client, std::int64_t account = kAccount) {
    T rec;
    int i = 0;
    for (const auto& c : Table<T>::kColumns) {
        ++i;
        std::visit(
            [&](auto field) {
                auto& value = rec.*field;
                using V = std::remove_reference_t<decltype(value)>;
                if constexpr (std::is_same_v<V, std::string>) {
                    value = std::string(c.name) + "-" + std::to_string(round);
                } else if constexpr (std::is_same_v<V, bool>) {
                    value = round % 2 == 1;
                } else if constexpr (std::is_same_v<V, double>) {
                    value = 100.0 * round + i + 0.25;
                } else {
                    value = 100 * round + i;
                }
            },
            c.field);
    }
    if constexpr (std::is_same_v<T, Client>) {
        rec.AccountID = account;
    } else {
        rec.ClientID = client;
    }
    return rec;
}

// Expects every column of `got` to hold `want`'s value.
template <class T>
void expectSame(const T& got, const T& want) {
    for (const auto& c : Table<T>::kColumns) {
        SCOPED_TRACE(std::string(c.name));
        std::visit([&](auto field) { EXPECT_EQ(got.*field, want.*field); }, c.field);
    }
}

template <class E, class T>
struct KindOn {
    using Engine = E;
    using Kind = T;
};

struct KindNames {
    template <class P>
    static std::string GetName(int) {
        return std::string(P::Engine::kNeedsCluster ? "Postgres" : "Sqlite") + "_" +
               std::string(Table<typename P::Kind>::kName);
    }
};

template <class P>
class KindContract : public StoreContract<typename P::Engine> {
protected:
    using Kind = typename P::Kind;

    // Records go in only under an account that is there: sign-ups make
    // accounts 1 to kOther, and the first clients of kAccount and kOther
    // go again, so that those two hold only what a test makes.
    void SetUp() override {
        StoreContract<typename P::Engine>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        for (std::int64_t id = 1; id <= kOther; ++id) {
            ASSERT_EQ(this->signUp("kind" + std::to_string(id) + "@example.com"), id);
        }
        for (const std::int64_t account : {kAccount, kOther}) {
            auto clients =
                this->store().template records<Client>().list({.accountID = account}, {});
            ASSERT_TRUE(clients) << clients.error().text;
            for (const auto& c : *clients) {
                ASSERT_FALSE(this->store().template records<Client>().remove(account, c.ClientID));
            }
        }
    }

    RecordStore<Kind> records() { return this->store().template records<Kind>(); }

    // A new client of `account`, later than every round below 50.
    std::int64_t clientOf(std::int64_t account) {
        return this->create(distinct<Client>(50 + clients_++, 0, account));
    }

    // Round `round` of the kind under `client`. An answer is listed only
    // with its question, the question's customer and client, which are made
    // for it.
    Kind make(int round, std::int64_t client, std::int64_t account = kAccount) {
        Kind rec = distinct<Kind>(round, client, account);
        if constexpr (std::is_same_v<Kind, Answer>) {
            Question q = distinct<Question>(round, client);
            q.CustomerID = this->customer(client, "Asked " + std::to_string(round));
            rec.QuestionID = this->create(q);
        }
        rec.*idField<Kind>() = this->create(rec);
        return rec;
    }

    // The ids `list` gives for `filter` and `page`, which must succeed.
    std::vector<std::int64_t> listed(const ListFilter& filter, const Page& page) {
        const auto rows = records().list(filter, page);
        EXPECT_TRUE(rows) << rows.error().text;
        std::vector<std::int64_t> out;
        if (!rows) return out;
        for (const auto& row : *rows) {
            if constexpr (std::is_same_v<Kind, Answer>) {
                out.push_back(row.AnswerID);
            } else {
                out.push_back(row.*idField<Kind>());
            }
        }
        return out;
    }

    int clients_ = 0;
};

using EnginesAndKinds = ::testing::Types<
    KindOn<OnSqlite, Client>, KindOn<OnSqlite, Customer>, KindOn<OnSqlite, Service>,
    KindOn<OnSqlite, Schedule>, KindOn<OnSqlite, Payment>, KindOn<OnSqlite, Question>,
    KindOn<OnSqlite, Answer>, KindOn<OnPostgres, Client>, KindOn<OnPostgres, Customer>,
    KindOn<OnPostgres, Service>, KindOn<OnPostgres, Schedule>, KindOn<OnPostgres, Payment>,
    KindOn<OnPostgres, Question>, KindOn<OnPostgres, Answer>>;
TYPED_TEST_SUITE(KindContract, EnginesAndKinds, KindNames);

TYPED_TEST(KindContract, ReadsBackWhatCreateAndUpdateWrote) {
    using T = typename TestFixture::Kind;
    auto records = this->records();
    // Two clients of the account: the update moves a record to the second.
    const std::int64_t first = this->clientOf(kAccount);
    const std::int64_t second = this->clientOf(kAccount);

    T created = distinct<T>(3, first);
    ASSERT_FALSE(records.create(created));
    const std::int64_t id = created.*idField<T>();
    auto read = records.get(kAccount, id);
    ASSERT_TRUE(read) << read.error().text;
    {
        SCOPED_TRACE("after create");
        expectSame(*read, created);
    }

    const T changes = distinct<T>(4, second);
    ASSERT_FALSE(records.update(kAccount, id, changes));
    T want = created;
    for (const auto& c : Table<T>::kColumns) {
        if (!c.updatable) continue;
        std::visit([&](auto field) { want.*field = changes.*field; }, c.field);
    }
    read = records.get(kAccount, id);
    ASSERT_TRUE(read) << read.error().text;
    SCOPED_TRACE("after update");
    expectSame(*read, want);
}

TYPED_TEST(KindContract, AnotherAccountReachesNothing) {
    using T = typename TestFixture::Kind;
    auto records = this->records();
    const std::int64_t mine = this->clientOf(kAccount);
    const T rec = this->make(1, mine);
    const std::int64_t id = rec.*idField<T>();

    EXPECT_FALSE(records.findInAccount(kAccount, id));
    EXPECT_EQ(records.get(kOther, id).error().text, kNoRowsText);
    EXPECT_EQ(records.findInAccount(kOther, id)->text, kNoRowsText);
    EXPECT_EQ(records.findInAccount(kAccount, id + 1000)->text, kNoRowsText);
    if constexpr (!std::is_same_v<T, Client>) {
        const auto client = records.clientOf(id);
        ASSERT_TRUE(client) << client.error().text;
        EXPECT_EQ(*client, mine);
    }
    EXPECT_EQ(records.clientOf(id + 1000).error().text, kNoRowsText);

    // Their update and delete change nothing, and succeed.
    EXPECT_FALSE(records.update(kOther, id, distinct<T>(2, mine, kOther)));
    EXPECT_FALSE(records.remove(kOther, id));
    const auto kept = records.get(kAccount, id);
    ASSERT_TRUE(kept) << kept.error().text;
    expectSame(*kept, rec);

    ASSERT_FALSE(records.remove(kAccount, id));
    EXPECT_EQ(records.get(kAccount, id).error().text, kNoRowsText);
}

TYPED_TEST(KindContract, ListsTheAccountsNewestFirstPageByPage) {
    using T = typename TestFixture::Kind;
    const std::int64_t salon = this->clientOf(kAccount);
    const std::int64_t spa = this->clientOf(kAccount);
    const std::int64_t theirs = this->clientOf(kOther);
    // Rounds 1 to 4 by the account's two businesses in turn; another
    // account's between them.
    std::vector<std::int64_t> newestFirst;
    for (int round = 1; round <= 4; ++round) {
        const T rec = this->make(round, round % 2 == 0 ? spa : salon);
        newestFirst.insert(newestFirst.begin(), rec.*idField<T>());
        this->make(round + 10, theirs, kOther);
    }
    // The two businesses are the account's newest clients.
    if constexpr (std::is_same_v<T, Client>) newestFirst.insert(newestFirst.begin(), {spa, salon});
    const auto& all = newestFirst;

    struct Case {
        const char* name;
        Page page;
        std::vector<std::int64_t> want;
    };
    const Case cases[] = {
        {"every row", {}, all},
        {"first page", {.limit = 2}, {all[0], all[1]}},
        {"second page", {.limit = 2, .offset = 2}, {all[2], all[3]}},
        {"from an offset without a limit", {.offset = 3}, {all.begin() + 3, all.end()}},
        {"no rows", {.limit = 0}, {}},
        {"offset past the end", {.limit = 2, .offset = 40}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(this->listed({.accountID = kAccount}, c.page), c.want);
    }
    if constexpr (std::is_same_v<T, Client>) {
        EXPECT_EQ(this->listed({.accountID = kOther}, {}).size(), 5u);
    } else if constexpr (!std::is_same_v<T, Answer>) {
        // A business of the account, and one of another account's.
        EXPECT_EQ(this->listed({.accountID = kAccount, .clientID = spa}, {}),
                  (std::vector<std::int64_t>{all[0], all[2]}));
        EXPECT_TRUE(this->listed({.accountID = kAccount, .clientID = theirs}, {}).empty());
    }
}

}  // namespace
}  // namespace crm::db::contract
