#pragma once

// ThreadSanitizer cannot see the lock under which Qt hands a posted event to the thread that
// runs it (Qt is not built with the sanitizer), so it is told: what the poster did before
// posting happens before the event is handled. Both calls do nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#define QXPROV_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QXPROV_TSAN 1
#endif
#endif
#ifdef QXPROV_TSAN
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

class QEvent;

namespace platform {

// On the posting thread, just before the event is posted.
inline void HandOff([[maybe_unused]] QEvent* event) {
#ifdef QXPROV_TSAN
    __tsan_release(event);
#endif
}
// On the receiving thread, as the event is handled.
inline void TakeOver([[maybe_unused]] QEvent* event) {
#ifdef QXPROV_TSAN
    __tsan_acquire(event);
#endif
}

}  // namespace platform
