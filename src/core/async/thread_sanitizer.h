#pragma once

// ThreadSanitizer cannot see the locks inside Qt's own libraries (they are not built with it).
// Where a value crosses threads under such a lock only (a QPromise finished on a pool thread,
// its QFuture read on the caller's), the two sides mark the hand-over on the value's address.
// Outside a ThreadSanitizer build both are empty.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVIK_THREAD_SANITIZER 1
#endif
#endif
#if !defined(TAVIK_THREAD_SANITIZER) && defined(__SANITIZE_THREAD__)
#define TAVIK_THREAD_SANITIZER 1
#endif

#ifdef TAVIK_THREAD_SANITIZER
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace tavik {

// On the thread that hands `value` over, before the call that passes it on.
inline void markHandedOver([[maybe_unused]] void *value)
{
#ifdef TAVIK_THREAD_SANITIZER
    __tsan_release(value);
#endif
}

// On the thread that takes `value` over, once it has been passed on.
inline void markTakenOver([[maybe_unused]] void *value)
{
#ifdef TAVIK_THREAD_SANITIZER
    __tsan_acquire(value);
#endif
}

} // namespace tavik
