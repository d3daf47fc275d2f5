#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

namespace Engine {

// A list of handlers called in the order they were connected. Connect returns a connection that
// disconnects in constant time, at the latest when it is destroyed: a listener that keeps its
// connection as a member can never be called after it is gone. Add connects for the signal's
// life instead, for owners that take handlers back by id (a button's listeners). An emit calls
// the handlers connected when it began and still connected when their turn comes: a handler may
// connect, disconnect (itself included) or drop the signal's owner while it runs. An emit
// allocates nothing.
//
// A copy (a cloned control) starts with the same handlers under the same ids; connections made
// on the original do not reach the copy.
template <class... Args>
class Signal {
    struct Node {
        uint64_t Id;
        std::function<void(Args...)> Fn;
        bool Alive = true;
    };
    using NodeList = std::list<Node>;
    // Beyond this many handlers, disconnecting by id goes through a hash index; up to it, a scan
    // of so few nodes is as quick and costs no memory (a button holds one or two).
    static constexpr size_t INDEX_FROM = 8;

    struct State {
        NodeList Nodes;
        std::unique_ptr<std::unordered_map<uint64_t, typename NodeList::iterator>> Index;
        size_t Live = 0;
        uint64_t NextId = 1;
        int Emitting = 0;
        bool HasDead = false;

        typename NodeList::iterator Find(uint64_t id) {
            if (Index) {
                auto it = Index->find(id);
                return it == Index->end() ? Nodes.end() : it->second;
            }
            for (auto it = Nodes.begin(); it != Nodes.end(); ++it)
                if (it->Alive && it->Id == id)
                    return it;
            return Nodes.end();
        }
        void Append(uint64_t id, std::function<void(Args...)> fn) {
            Nodes.push_back({id, std::move(fn)});
            ++Live;
            if (Index) {
                Index->emplace(id, std::prev(Nodes.end()));
            } else if (Live > INDEX_FROM) {
                Index =
                    std::make_unique<std::unordered_map<uint64_t, typename NodeList::iterator>>();
                for (auto it = Nodes.begin(); it != Nodes.end(); ++it)
                    if (it->Alive)
                        Index->emplace(it->Id, it);
            }
        }
        bool Remove(uint64_t id) {
            auto node = Find(id);
            if (node == Nodes.end())
                return false;
            if (Index)
                Index->erase(id);
            --Live;
            // A handler that is running (or about to be passed over) must outlive the emit.
            if (Emitting > 0) {
                node->Alive = false;
                HasDead = true;
            } else {
                Nodes.erase(node);
            }
            return true;
        }
    };

public:
    // Move-only: one connection, one owner. Moving one onto another disconnects the overwritten
    // one first, so a listener that connects again replaces its earlier registration.
    class [[nodiscard]] Connection {
    public:
        Connection() = default;
        Connection(Connection&& other) noexcept
            : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0)) {}
        Connection& operator=(Connection&& other) noexcept {
            if (this != &other) {
                Disconnect();
                m_state = std::move(other.m_state);
                m_id = std::exchange(other.m_id, 0);
            }
            return *this;
        }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection() { Disconnect(); }

        // Safe to call twice, or after the signal is gone.
        void Disconnect() {
            if (auto state = m_state.lock())
                state->Remove(m_id);
            m_state.reset();
        }
        bool Connected() const {
            auto state = m_state.lock();
            return state && state->Find(m_id) != state->Nodes.end();
        }
        uint64_t Id() const { return m_id; }

    private:
        friend class Signal;
        Connection(std::weak_ptr<State> state, uint64_t id) : m_state(std::move(state)), m_id(id) {}

        std::weak_ptr<State> m_state;
        uint64_t m_id = 0;
    };

    // The handlers' state is made by the first connection: controls that nobody listens to
    // (most copies of a template) carry an empty pointer.
    Signal() = default;
    Signal(const Signal& other) { CopyFrom(other); }
    Signal& operator=(const Signal& other) {
        if (this != &other) {
            DisconnectAll();
            CopyFrom(other);
        }
        return *this;
    }
    // Moving keeps the handlers and their connections; the source is left empty and usable.
    Signal(Signal&& other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}
    Signal& operator=(Signal&& other) noexcept {
        std::swap(m_state, other.m_state);
        return *this;
    }

    Connection Connect(std::function<void(Args...)> fn) {
        uint64_t id = Add(std::move(fn));
        return Connection(m_state, id);
    }
    // Connects until Disconnect(id) or the signal's end; returns the handler's id.
    uint64_t Add(std::function<void(Args...)> fn) {
        State& s = Made();
        uint64_t id = s.NextId++;
        s.Append(id, std::move(fn));
        return id;
    }
    // Disconnects by the connection's id; false when no such handler is connected.
    bool Disconnect(uint64_t id) { return m_state && m_state->Remove(id); }
    void DisconnectAll() {
        if (!m_state)
            return;
        State& s = *m_state;
        if (s.Emitting > 0) {
            for (auto& node : s.Nodes)
                node.Alive = false;
            s.HasDead = !s.Nodes.empty();
        } else {
            s.Nodes.clear();
        }
        s.Index.reset();
        s.Live = 0;
    }

    size_t Count() const { return m_state ? m_state->Live : 0; }
    bool Empty() const { return Count() == 0; }

    void Emit(const Args&... args) const {
        if (!m_state || m_state->Nodes.empty())
            return;
        // Held for the whole emit: a handler may destroy the object that owns this signal.
        std::shared_ptr<State> state = m_state;
        struct EmitScope {
            State& S;
            explicit EmitScope(State& s) : S(s) { ++S.Emitting; }
            ~EmitScope() {
                if (--S.Emitting == 0 && S.HasDead) {
                    S.Nodes.remove_if([](const Node& n) { return !n.Alive; });
                    S.HasDead = false;
                }
            }
        } scope(*state);
        // Handlers connected during this emit come after the last one and wait for the next.
        auto last = std::prev(state->Nodes.end());
        for (auto it = state->Nodes.begin();; ++it) {
            if (it->Alive)
                it->Fn(args...);
            if (it == last)
                break;
        }
    }

private:
    State& Made() {
        if (!m_state)
            m_state = std::make_shared<State>();
        return *m_state;
    }
    void CopyFrom(const Signal& other) {
        if (!other.m_state)
            return;
        State& s = Made();
        for (auto& node : other.m_state->Nodes)
            if (node.Alive)
                s.Append(node.Id, node.Fn);
        s.NextId = other.m_state->NextId;
    }

    std::shared_ptr<State> m_state;
};

}  // namespace Engine
