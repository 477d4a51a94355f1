#include "internal/handlers/record_picks.hpp"

#include <utility>

#include "internal/handlers/setup.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

// Answers 500 with the error's text when a list query failed.
template <class Record>
bool failed(web::ResponseWriter& w, const db::Result<std::vector<Record>>& result) {
    if (!result) web::error(w, 500, result.error().text);
    return !result;
}

}  // namespace

ListWindow readWindow(const web::Request& r, std::int64_t accountID) {
    return {.accountID = accountID,
            .clientID = queryFilter(r, "client_id"),
            .customerID = queryFilter(r, "customer_id"),
            .paging = readPaging(r)};
}

std::optional<PageChoices> loadChoices(web::ResponseWriter& w, const ListWindow& win,
                                       Offers offers) {
    const auto& [limit, offset] = win.paging;
    auto clients = db::ListClients(*DB, win.accountID, limit, offset);
    if (failed(w, clients)) return std::nullopt;
    auto customers = db::ListCustomers(*DB, win.accountID, win.clientID, limit, offset);
    if (failed(w, customers)) return std::nullopt;
    db::Result<std::vector<db::Service>> services = std::vector<db::Service>{};
    if (offers == Offers::ClientsCustomersServices) {
        services = db::ListServices(*DB, win.accountID, win.clientID, limit, offset);
        if (failed(w, services)) return std::nullopt;
    }
    return PageChoices{choicesOf(std::move(*clients)), choicesOf(std::move(*customers)),
                       choicesOf(std::move(*services))};
}

}  // namespace crm::handlers
