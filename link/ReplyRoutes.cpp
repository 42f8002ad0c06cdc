/*
 * Keeps the handlers in one shared State and ties each entry's life to a handle. add and claim
 * store a handler under a fresh id and return a handle that carries the same id; releasing or
 * destroying it removes the entry only if the ids still match. Handles refer to State weakly, so
 * one that outlives the ReplyRoutes object finds nothing to remove.
 */
#include "link/ReplyRoutes.h"

#include <utility>

struct ReplyRoutes::State {
    std::map<quint32, Route> common;
    std::map<quint32, Route> recorder;
    Handler claim;
    std::function<void()> claimEnd;
    quint64 claimId = 0;
    // Counts from 1 and serves routes and claims alike, which leaves 0 free to mark an empty or
    // moved-from handle.
    quint64 nextId = 1;

    std::map<quint32, Route>& table(RoutingTable which) { return which == RoutingTable::Recorder ? recorder : common; }
};

ReplyRoutes::ReplyRoutes() : state_(std::make_shared<State>()) {}

ReplyRoutes::Registration ReplyRoutes::add(RoutingTable table, quint32 code, int size, Handler handler)
{
    Registration registration;
    registration.state_ = state_;
    registration.table_ = table;
    registration.code_ = code;
    registration.id_ = state_->nextId++;
    state_->table(table)[code] = Route{size, std::move(handler), registration.id_};
    return registration;
}

const ReplyRoutes::Route* ReplyRoutes::find(RoutingTable table, quint32 code) const
{
    const auto& routes = state_->table(table);
    const auto it = routes.find(code);
    return it == routes.end() ? nullptr : &it->second;
}

ReplyRoutes::Claim ReplyRoutes::claim(Handler handler, std::function<void()> onEnd)
{
    Claim claim;
    claim.state_ = state_;
    claim.id_ = state_->nextId++;
    state_->claim = std::move(handler);
    state_->claimEnd = std::move(onEnd);
    state_->claimId = claim.id_;
    return claim;
}

const ReplyRoutes::Handler* ReplyRoutes::claimHandler() const
{
    return state_->claim ? &state_->claim : nullptr;
}

// ---------------------------------------------------------------------------------------------

ReplyRoutes::Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_)), table_(other.table_), code_(other.code_), id_(std::exchange(other.id_, 0))
{
}

ReplyRoutes::Registration& ReplyRoutes::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        // The old route goes only now, after the new one was added. When a code is registered
        // again into the same member, say id 1 followed by id 2, the map entry already carries id
        // 2 and this release leaves it alone.
        release();
        state_ = std::move(other.state_);
        table_ = other.table_;
        code_ = other.code_;
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ReplyRoutes::Registration::~Registration()
{
    release();
}

void ReplyRoutes::Registration::release()
{
    if (const auto state = state_.lock(); state && id_ != 0) {
        auto& routes = state->table(table_);
        // A later registration of the same code has replaced this one: leave it.
        if (const auto it = routes.find(code_); it != routes.end() && it->second.id == id_)
            routes.erase(it);
    }
    state_.reset();
    id_ = 0;
}

ReplyRoutes::Claim::Claim(Claim&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0))
{
}

ReplyRoutes::Claim& ReplyRoutes::Claim::operator=(Claim&& other) noexcept
{
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ReplyRoutes::Claim::~Claim()
{
    release();
}

void ReplyRoutes::Claim::release()
{
    if (const auto state = state_.lock(); state && id_ != 0 && state->claimId == id_) {
        // The handler may be the one running right now (a scan that ends itself): keep it alive
        // until this call is over.
        const Handler ending = std::move(state->claim);
        const std::function<void()> onEnd = std::move(state->claimEnd);
        // State is emptied before onEnd runs, so a callback that makes a new claim doesn't have it
        // wiped here. The explicit null matters too: a moved-from std::function may still hold
        // something, and claimHandler tests it.
        state->claim = nullptr;
        state->claimEnd = nullptr;
        state->claimId = 0;
        if (onEnd)
            onEnd();
    }
    state_.reset();
    id_ = 0;
}
