// Clang's thread-safety attributes, so that the compiler checks which lock
// guards what (scripts/test builds the core with -Werror=thread-safety).
// Other compilers see nothing.
#pragma once

#if defined(__clang__)
#define ZARVENT_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define ZARVENT_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) ZARVENT_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY ZARVENT_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) ZARVENT_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) ZARVENT_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) ZARVENT_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) ZARVENT_THREAD_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define REQUIRES(...) ZARVENT_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) ZARVENT_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ZARVENT_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) ZARVENT_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) ZARVENT_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) ZARVENT_THREAD_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS ZARVENT_THREAD_ATTRIBUTE(no_thread_safety_analysis)
