#pragma once

// Orderings that Qt establishes inside its own libraries, told to
// ThreadSanitizer. Debian's Qt is not built with it: QMutex's slow path and
// QThread's end-of-thread handshake are futex calls in uninstrumented code,
// so ThreadSanitizer cannot see that QThread::wait() returns only after the
// thread has ended. Without these calls it reports every object a finished
// thread touched as racing with its deletion. Qt's own headers use the same
// calls for QMutex's inline paths (qtsan_impl.h). Outside a ThreadSanitizer
// build both functions are empty.

#if defined(__SANITIZE_THREAD__)
#define NETKITE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NETKITE_TSAN 1
#endif
#endif

#ifdef NETKITE_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace TsanOrdering {

// Everything this thread did so far happens before a later acquire(tag).
inline void release([[maybe_unused]] const void *tag)
{
#ifdef NETKITE_TSAN
    __tsan_release(const_cast<void *>(tag));
#endif
}

inline void acquire([[maybe_unused]] const void *tag)
{
#ifdef NETKITE_TSAN
    __tsan_acquire(const_cast<void *>(tag));
#endif
}

} // namespace TsanOrdering
