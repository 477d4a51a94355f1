#include "internal/db/sql/people.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "internal/db/sql/search_index.hpp"
#include "internal/db/sql/search_terms.hpp"

namespace crm::db::sql {
namespace {

// Index rows read for one search at most: past them a leading word that
// starts many terms which the other words then refuse gives what it found.
constexpr std::int64_t kMaxCandidates = 2000;
// Customers written since the index caught up, looked at for one search
// at most; the indexer takes 500 a batch, so more wait only for a moment.
constexpr std::int64_t kMaxStale = 1000;

constexpr std::string_view kMatchColumns =
    "SELECT cu.customer_id, cu.client_id, COALESCE(cu.name, ''), COALESCE(cu.phone, ''), cl.name ";

Err readMatch(Rows& rows, PersonMatch& m) {
    return rows.scan(m.customerID, m.clientID, m.name, m.phone, m.clientName);
}

}  // namespace

// The terms of one account in byte order, from the first that the leading
// word starts; each candidate is checked against the customer as she is
// now, so terms left from an earlier name find nothing.
People::People(Database& db)
    : db_(db),
      indexed_(std::string(kMatchColumns) +
               "FROM customer_terms t JOIN customers cu ON cu.customer_id = t.customer_id "
               "JOIN clients cl ON cl.client_id = cu.client_id "
               "WHERE t.account_id = ? AND t.term >= ? AND t.term < ? AND cl.account_id = ? "
               "ORDER BY t.term, t.customer_id LIMIT ?"),
      // The waiting customers first, whatever account they are of: read
      // from the account's side, the plan would walk all of its customers.
      stale_(std::string(kMatchColumns) +
             "FROM (SELECT customer_id FROM customer_terms_stale ORDER BY customer_id LIMIT ?) q "
             "JOIN customers cu ON cu.customer_id = q.customer_id "
             "JOIN clients cl ON cl.client_id = cu.client_id WHERE cl.account_id = ? "
             "ORDER BY q.customer_id"),
      findCustomer_(
          "SELECT cu.customer_id FROM customers cu JOIN clients cl ON cl.client_id = cu.client_id "
          "WHERE cu.customer_id = ? AND cl.account_id = ?" +
          db.dialect().lockRows("cu")) {}

Result<std::vector<PersonMatch>> People::search(std::int64_t accountID, std::string_view query,
                                                std::int64_t limit) {
    const SearchQuery q = parseSearch(query);
    std::vector<PersonMatch> found;
    if (q.words.empty() || limit <= 0) return found;
    std::unordered_set<std::int64_t> seen;
    // Takes up to `wanted` more matches from `rows`.
    const auto take = [&](Rows rows, std::int64_t wanted) -> Err {
        while (wanted > 0 && rows.next()) {
            PersonMatch m;
            if (Err err = readMatch(rows, m)) return err;
            if (seen.contains(m.customerID) || !matchesSearch(q, m.name, m.phone)) continue;
            seen.insert(m.customerID);
            found.push_back(std::move(m));
            --wanted;
        }
        return rows.err();
    };
    const std::string lead = q.leading();
    if (Err err =
            take(db_.query(indexed_, accountID, lead, afterPrefix(lead), accountID, kMaxCandidates),
                 limit)) {
        return std::move(*err);
    }
    // Those written since the index caught up compete with the index's by
    // name.
    if (Err err = take(db_.query(stale_, kMaxStale, accountID), limit)) return std::move(*err);
    std::sort(found.begin(), found.end(), [](const PersonMatch& a, const PersonMatch& b) {
        return std::tie(a.name, a.customerID) < std::tie(b.name, b.customerID);
    });
    if (static_cast<std::int64_t>(found.size()) > limit) {
        found.resize(static_cast<std::size_t>(limit));
    }
    return found;
}

Result<PersonDetails> People::person(std::int64_t accountID, std::int64_t customerID) {
    Rows rows = db_.query(
        "SELECT cu.customer_id, cu.client_id, cl.name, COALESCE(cu.name, ''), "
        "COALESCE(cu.phone, ''), COALESCE(cu.birth_date, ''), COALESCE(cu.instagram, ''), "
        "COALESCE((SELECT n.notes FROM customer_notes n WHERE n.customer_id = cu.customer_id), "
        "'') FROM customers cu JOIN clients cl ON cl.client_id = cu.client_id "
        "WHERE cu.customer_id = ? AND cl.account_id = ?",
        customerID, accountID);
    if (!rows.next()) {
        if (Err err = rows.err()) return std::move(*err);
        return noRowsError();
    }
    PersonDetails p;
    if (Err err = rows.scan(p.customerID, p.clientID, p.clientName, p.name, p.phone, p.birthDate,
                            p.instagram, p.notes)) {
        return std::move(*err);
    }
    return p;
}

// The terms change with the contact in the same unit: the search finds her
// by her new name at once.
Err People::updateContact(std::int64_t accountID, std::int64_t customerID,
                          const ContactChange& change) {
    return db_.write([&](Session& tx) -> Err {
        const auto changed = tx.exec(
            "UPDATE customers SET name = ?, phone = ?, birth_date = ?, instagram = ? "
            "WHERE customer_id = ? AND client_id IN "
            "(SELECT client_id FROM clients WHERE account_id = ?)",
            change.name, change.phone, change.birthDate, change.instagram, customerID, accountID);
        if (!changed) return changed.err();
        if (*changed == 0) return noRowsError();
        return indexCustomer(tx, customerID);
    });
}

Err People::saveNotes(std::int64_t accountID, std::int64_t customerID, std::string_view notes,
                      std::int64_t now) {
    return db_.write([&](Session& tx) -> Err {
        auto found = tx.queryRow<std::int64_t>(findCustomer_, customerID, accountID);
        if (!found) return found.err();
        if (notes.empty()) {
            return tx.exec("DELETE FROM customer_notes WHERE customer_id = ?", customerID).err();
        }
        return tx
            .exec(
                "INSERT INTO customer_notes (customer_id, notes, updated_at) VALUES (?, ?, ?) "
                "ON CONFLICT (customer_id) DO UPDATE SET notes = excluded.notes, "
                "updated_at = excluded.updated_at",
                customerID, notes, now)
            .err();
    });
}

Result<std::int64_t> People::catchUp(std::int64_t batch) {
    std::int64_t taken = 0;
    Err err = db_.write([&](Session& tx) -> Err {
        std::vector<std::int64_t> ids;
        if (Err failed = eachRow<std::int64_t>(
                tx.query("SELECT customer_id FROM customer_terms_stale ORDER BY customer_id "
                         "LIMIT ?",
                         batch),
                [&](std::int64_t id) { ids.push_back(id); })) {
            return failed;
        }
        for (const std::int64_t id : ids) {
            if (Err failed = indexCustomer(tx, id)) return failed;
        }
        taken = static_cast<std::int64_t>(ids.size());
        return std::nullopt;
    });
    if (err) return std::move(*err);
    return taken;
}

Err People::markUnindexed() {
    return db_.write([&](Session& tx) -> Err {
        return tx
            .exec(
                "INSERT INTO customer_terms_stale (customer_id) SELECT cu.customer_id "
                "FROM customers cu WHERE NOT EXISTS (SELECT 1 FROM customer_terms t "
                "WHERE t.customer_id = cu.customer_id) ON CONFLICT DO NOTHING")
            .err();
    });
}

}  // namespace crm::db::sql
