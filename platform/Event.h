#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

using EventToken = unsigned long long;

// A platform event: handlers may be added and removed from any thread without a lock, and are
// called on whichever thread raises the event. Each change installs a new handler list (none once
// the last handler goes) with one atomic compare-and-swap; raising reads the list once, so a
// handler removed during a raise may still see that one call.
template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    EventToken Add(Handler handler) {
        const EventToken token = next_.fetch_add(1, std::memory_order_relaxed);
        const Entry entry{token, std::move(handler)};
        Modify([&](const List* current) -> std::optional<std::shared_ptr<const List>> {
            auto next = std::make_shared<List>();
            next->reserve((current ? current->size() : 0) + 1);
            if (current) {
                next->insert(next->end(), current->begin(), current->end());
            }
            next->push_back(entry);
            return next;
        });
        return token;
    }

    // Removing a token that is not registered changes nothing.
    void Remove(EventToken token) {
        Modify([&](const List* current) -> std::optional<std::shared_ptr<const List>> {
            const auto registered = [token](const Entry& entry) {
                return entry.token == token;
            };
            if (!current || std::none_of(current->begin(), current->end(), registered)) {
                return std::nullopt;
            }
            if (current->size() == 1) {
                return nullptr;  // the last handler leaves no list behind
            }
            // Only the handlers that stay are copied.
            auto next = std::make_shared<List>();
            next->reserve(current->size() - 1);
            std::remove_copy_if(current->begin(), current->end(), std::back_inserter(*next),
                                registered);
            return next;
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

    // `change` gives the list to install in place of the current one (null for none), or
    // nothing to leave it as it is.
    template <typename Change>
    void Modify(Change change) {
        std::shared_ptr<const List> current = std::atomic_load(&list_);
        for (;;) {
            std::optional<std::shared_ptr<const List>> next = change(current.get());
            if (!next || std::atomic_compare_exchange_weak(&list_, &current, std::move(*next))) {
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
