#pragma once

#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

using EventToken = unsigned long long;

// A copyable callable like std::function, whose state is kept in the object itself up to the size
// of four pointers (std::function keeps only trivially copyable state of two there): an event's
// handler then sits in the handler list, and a raise reads one allocation, not a second one for
// each handler's state.
template <typename... Args>
class EventHandler {
public:
    EventHandler() = default;
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, EventHandler>>>
    EventHandler(F&& f) {  // NOLINT: converts as std::function does
        using Fn = std::decay_t<F>;
        if constexpr (Inline<Fn>) {
            new (storage_) Fn(std::forward<F>(f));
        } else {
            new (storage_) Fn*(new Fn(std::forward<F>(f)));
        }
        ops_ = &kOps<Fn>;
    }
    EventHandler(const EventHandler& other) : ops_(other.ops_) {
        if (ops_) {
            ops_->copy(storage_, other.storage_);
        }
    }
    EventHandler& operator=(const EventHandler& other) {
        if (this != &other) {
            Reset();
            if (other.ops_) {
                other.ops_->copy(storage_, other.storage_);
                ops_ = other.ops_;
            }
        }
        return *this;
    }
    ~EventHandler() { Reset(); }

    explicit operator bool() const { return ops_ != nullptr; }
    void operator()(Args... args) const { ops_->invoke(storage_, std::forward<Args>(args)...); }

private:
    static constexpr std::size_t kSize = 4 * sizeof(void*);
    template <typename Fn>
    static constexpr bool Inline = sizeof(Fn) <= kSize && alignof(Fn) <= alignof(void*);

    template <typename Fn>
    static const Fn& Get(const void* state) {
        if constexpr (Inline<Fn>) {
            return *std::launder(static_cast<const Fn*>(state));
        } else {
            return **std::launder(static_cast<Fn* const*>(state));
        }
    }
    struct Ops {
        void (*invoke)(const void* state, Args&&... args);
        void (*copy)(void* to, const void* from);
        void (*destroy)(void* state);
    };
    template <typename Fn>
    static constexpr Ops kOps{
        [](const void* state, Args&&... args) { Get<Fn>(state)(std::forward<Args>(args)...); },
        [](void* to, const void* from) {
            if constexpr (Inline<Fn>) {
                new (to) Fn(Get<Fn>(from));
            } else {
                new (to) Fn*(new Fn(Get<Fn>(from)));
            }
        },
        [](void* state) {
            if constexpr (Inline<Fn>) {
                std::launder(static_cast<Fn*>(state))->~Fn();
            } else {
                delete *std::launder(static_cast<Fn**>(state));
            }
        },
    };

    void Reset() {
        if (ops_) {
            std::exchange(ops_, nullptr)->destroy(storage_);
        }
    }

    const Ops* ops_ = nullptr;
    alignas(void*) unsigned char storage_[kSize];
};

// A platform event: handlers may be added and removed from any thread without a lock, and are
// called on whichever thread raises the event. Each change installs a new handler list (none once
// the last handler goes) with one atomic compare-and-swap; raising reads the list once, so a
// handler removed during a raise may still see that one call.
template <typename... Args>
class Event {
public:
    using Handler = EventHandler<Args...>;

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
                next->append(current->constData(), current->size());
            }
            next->append(entry);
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
            for (const Entry& kept : *current) {
                if (!registered(kept)) {
                    next->append(kept);
                }
            }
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
    // The first handler is kept in the list itself, made with its count: most events have one.
    using List = QVarLengthArray<Entry, 1>;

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
