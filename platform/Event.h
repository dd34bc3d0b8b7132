#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

using EventToken = unsigned long long;

// A platform event: handlers may be added and removed from any thread without a lock, and are
// called on whichever thread raises the event. Each change installs a new handler list with one
// atomic compare-and-swap; raising reads the list once, so a handler removed during a raise may
// still see that one call.
template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    EventToken Add(Handler handler) {
        const EventToken token = next_.fetch_add(1, std::memory_order_relaxed);
        Modify([&](List& list) { list.push_back({token, handler}); });
        return token;
    }

    // Removing a token that is not registered changes nothing.
    void Remove(EventToken token) {
        Modify([&](List& list) {
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (it->token == token) {
                    list.erase(it);
                    return;
                }
            }
        });
    }

    void Raise(Args... args) const {
        const std::shared_ptr<const List> snapshot = std::atomic_load(&list_);
        if (!snapshot) {
            return;
        }
        for (const Entry& entry : *snapshot) {
            entry.handler(args...);
        }
    }

    // Raises once for each of `lasts` in turn, with `first` before it, reading the handler list
    // once: what raising them one by one gives while nobody adds or removes a handler, without a
    // read of the list for each.
    template <typename First, typename Range>
    void RaiseEach(const First& first, const Range& lasts) const {
        const std::shared_ptr<const List> snapshot = std::atomic_load(&list_);
        if (!snapshot) {
            return;
        }
        for (const auto& last : lasts) {
            for (const Entry& entry : *snapshot) {
                entry.handler(first, last);
            }
        }
    }

    bool HasHandlers() const {
        const auto snapshot = std::atomic_load(&list_);
        return snapshot && !snapshot->empty();
    }

private:
    struct Entry {
        EventToken token;
        Handler handler;
    };
    using List = std::vector<Entry>;

    template <typename Change>
    void Modify(Change change) {
        std::shared_ptr<const List> current = std::atomic_load(&list_);
        for (;;) {
            auto next = current ? std::make_shared<List>(*current) : std::make_shared<List>();
            change(*next);
            if (std::atomic_compare_exchange_weak(&list_, &current,
                                                  std::shared_ptr<const List>(std::move(next)))) {
                return;
            }
        }
    }

    // The shared_ptr atomic functions rather than std::atomic<std::shared_ptr>: same semantics,
    // and ThreadSanitizer understands how the standard library implements them.
    std::shared_ptr<const List> list_;
    std::atomic<EventToken> next_{1};
};

}  // namespace platform
