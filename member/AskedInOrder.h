// Requests whose answers come back in the order the requests went out, each kept with what it was sent for,
// so that an answer is applied for its own request: the member's goods shown for the member still chosen,
// or the evidence put beside an unknown outcome.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace Member {

// Why the member's goods (packages, uses, courses) were asked for.
enum class AskedFor { Show, Evidence };

// Whose goods were asked for (a member id or a card number), and why.
struct GoodsAsked {
    std::string owner;
    AskedFor purpose = AskedFor::Show;
};

template <typename Asked>
class AskedInOrder {
public:
    void sent(Asked asked) { m_out.push_back(std::move(asked)); }
    // The request an answer belongs to: the oldest one still out; nullopt when none is (it was asked before
    // the connection was lost).
    [[nodiscard]] std::optional<Asked> answered() {
        if (m_out.empty()) return std::nullopt;
        Asked asked = std::move(m_out.front());
        m_out.pop_front();
        return asked;
    }
    // The answers of the requests still out are lost with the connection.
    void connectionLost() { m_out.clear(); }

private:
    std::deque<Asked> m_out;
};

}  // namespace Member
