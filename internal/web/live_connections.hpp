#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace crm::web {

class Connection;

// The connections open now, so that a stop can reach the idle ones: an idle
// keep-alive connection waits for a read that nothing else would end before
// its idle timeout.
class LiveConnections {
public:
    void add(const std::shared_ptr<Connection>& connection) {
        std::lock_guard lock(mu_);
        live_.emplace(connection.get(), connection);
    }
    void remove(const Connection* connection) {
        std::lock_guard lock(mu_);
        live_.erase(connection);
    }
    // Those still alive, each kept alive by the copy.
    std::vector<std::shared_ptr<Connection>> snapshot() {
        std::vector<std::shared_ptr<Connection>> alive;
        std::lock_guard lock(mu_);
        for (const auto& [key, weak] : live_) {
            if (auto connection = weak.lock()) alive.push_back(std::move(connection));
        }
        return alive;
    }

private:
    std::mutex mu_;
    std::unordered_map<const Connection*, std::weak_ptr<Connection>> live_;
};

}  // namespace crm::web
