#include "AudioThreadWatch.h"

#include <atomic>
#include <execinfo.h>

namespace
{
std::vector<CodeRange> watchedCode;
thread_local bool armed = false;

// Allocations, locks and waits.
std::atomic<int> inWatchedCode[3];
std::atomic<int> elsewhere[3];
} // namespace

#if VARNOX_SANITIZED

namespace AudioThreadWatch
{
bool isAvailable() { return false; }
} // namespace AudioThreadWatch

#else

#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

namespace
{
thread_local bool counting = false; // the unwinder may allocate while a call is being counted

enum class Call { allocation, lock, wait };

bool stackPassesThroughWatchedCode()
{
    void* frames[128];
    const auto count = backtrace (frames, 128);

    for (int frame = 0; frame < count; ++frame)
        for (const auto& range : watchedCode)
            if (range.contains (frames[frame]))
                return true;

    return false;
}

void note (Call call)
{
    if (! armed || counting)
        return;

    counting = true;
    auto& tally = stackPassesThroughWatchedCode() ? inWatchedCode : elsewhere;
    tally[(int) call].fetch_add (1);
    counting = false;
}

template <typename Function>
Function next (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    note (Call::allocation);
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    note (Call::allocation);
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    note (Call::allocation);
    return __libc_realloc (pointer, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    note (Call::allocation);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    note (Call::allocation);
    *result = __libc_memalign (alignment, size);
    return *result != nullptr || size == 0 ? 0 : ENOMEM;
}

void free (void* pointer)
{
    if (pointer != nullptr)
        note (Call::allocation);

    __libc_free (pointer);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    note (Call::lock);
    return real (mutex);
}

int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    static const auto real = next<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
    note (Call::wait);
    return real (condition, mutex);
}

int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* time)
{
    static const auto real = next<int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*)> ("pthread_cond_timedwait");
    note (Call::wait);
    return real (condition, mutex, time);
}

int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const timespec* time)
{
    static const auto real = next<int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)> ("pthread_cond_clockwait");
    note (Call::wait);
    return real (condition, mutex, clock, time);
}

int sem_timedwait (sem_t* semaphore, const timespec* time)
{
    static const auto real = next<int (*) (sem_t*, const timespec*)> ("sem_timedwait");
    note (Call::wait);
    return real (semaphore, time);
}

int sem_wait (sem_t* semaphore)
{
    static const auto real = next<int (*) (sem_t*)> ("sem_wait");
    note (Call::wait);
    return real (semaphore);
}

int nanosleep (const timespec* duration, timespec* remaining)
{
    static const auto real = next<int (*) (const timespec*, timespec*)> ("nanosleep");
    note (Call::wait);
    return real (duration, remaining);
}

int clock_nanosleep (clockid_t clock, int flags, const timespec* time, timespec* remaining)
{
    static const auto real = next<int (*) (clockid_t, int, const timespec*, timespec*)> ("clock_nanosleep");
    note (Call::wait);
    return real (clock, flags, time, remaining);
}
}

namespace AudioThreadWatch
{
bool isAvailable() { return true; }
} // namespace AudioThreadWatch

#endif

namespace AudioThreadWatch
{
void watchCode (std::vector<CodeRange> ranges)
{
    watchedCode = std::move (ranges);
    void* frames[4];
    backtrace (frames, 4);
}

void arm() { armed = true; }

void disarm() { armed = false; }

Tallies takeTallies()
{
    const auto take = [] (std::atomic<int>* counts)
    {
        return Tally { counts[0].exchange (0), counts[1].exchange (0), counts[2].exchange (0) };
    };

    return { take (inWatchedCode), take (elsewhere) };
}
} // namespace AudioThreadWatch
