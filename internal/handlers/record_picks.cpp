#include "internal/handlers/record_picks.hpp"

#include "internal/handlers/setup.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

// Answers 500 with the error's text when a list query failed.
template <class Record>
bool failed(web::ResponseWriter& w, const db::ListResult<Record>& result) {
    if (result.err) web::error(w, 500, result.err->text);
    return result.err.has_value();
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
    const auto clients = db::ListClients(*DB, win.accountID, limit, offset);
    if (failed(w, clients)) return std::nullopt;
    const auto customers = db::ListCustomers(*DB, win.accountID, win.clientID, limit, offset);
    if (failed(w, customers)) return std::nullopt;
    db::ListResult<db::Service> services;
    if (offers == Offers::ClientsCustomersServices) {
        services = db::ListServices(*DB, win.accountID, win.clientID, limit, offset);
        if (failed(w, services)) return std::nullopt;
    }
    return PageChoices{choicesOf(clients.rows), choicesOf(customers.rows),
                       choicesOf(services.rows)};
}

}  // namespace crm::handlers
