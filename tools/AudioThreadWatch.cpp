/*
 * Replaces the C allocator and the pthread lock, wait and sleep entry points with counting
 * versions. On a thread that has called arm, each call walks the stack and adds itself to one of
 * four counters, or to a per-site table. watchCode must run first, to set the address ranges and
 * load the unwinder; arm and disarm then set a thread-local flag, and takeTallies reads and zeroes
 * every counter. Sanitized builds replace nothing, and there isAvailable reports false.
 */
#include "AudioThreadWatch.h"

#include <algorithm>
#include <atomic>
#include <execinfo.h>

namespace
{
// watchCode writes these before arming; afterwards the counting threads only read them.
std::vector<CodeRange> watchedCode;
std::vector<CodeRange> pluginCode;
std::vector<CodeRange> loaderCode;
// The flag is per thread, so arming the audio thread leaves calls from other threads uncounted.
thread_local bool armed = false;
// This flag is never cleared, so each thread adds to threads only on its first arm.
thread_local bool armedBefore = false;
std::atomic<int> armings { 0 };
std::atomic<int> threads { 0 };

// Allocations, locks and waits.
using Counts = std::atomic<int>[3];
Counts inWatchedCode;
Counts inLoader;
Counts inWrapper;
Counts elsewhere;

// Filled without allocating, as it is written from inside malloc.
struct SiteCounts
{
    std::atomic<const void*> address { nullptr };
    Counts counts;
};

// The table is fixed so that recording needs no allocation; each slot is claimed once, by one
// address.
SiteCounts wrapperSites[64];

AudioThreadWatch::Tally take (Counts& counts)
{
    return { counts[0].exchange (0), counts[1].exchange (0), counts[2].exchange (0) };
}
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

// Scans for this address or the first empty slot; compare_exchange claims an empty slot
// atomically, and a slot already holding the address also matches. When all 64 slots hold other
// addresses, the call is dropped here but is still counted in inWrapper.
void countAtSite (const void* address, int call)
{
    for (auto& site : wrapperSites)
    {
        const void* expected = nullptr;

        if (site.address.compare_exchange_strong (expected, address) || expected == address)
        {
            site.counts[call].fetch_add (1);
            return;
        }
    }
}

bool isIn (const std::vector<CodeRange>& ranges, const void* address)
{
    return std::any_of (ranges.begin(), ranges.end(), [address] (const CodeRange& range) { return range.contains (address); });
}

void attribute (Call call)
{
    // The frame array lives on the stack, so reading the stack allocates nothing once the unwinder
    // is loaded.
    void* frames[128];
    const auto count = backtrace (frames, 128);
    const void* innermostInPlugin = nullptr;
    auto throughLoader = false;

    // Frames run innermost first, so the first plug-in frame met is the innermost one, and any
    // frame in the watched code decides the call outright.
    for (int frame = 0; frame < count; ++frame)
    {
        if (isIn (watchedCode, frames[frame]))
        {
            inWatchedCode[(int) call].fetch_add (1);
            return;
        }

        throughLoader = throughLoader || isIn (loaderCode, frames[frame]);

        if (innermostInPlugin == nullptr && isIn (pluginCode, frames[frame]))
            innermostInPlugin = frames[frame];
    }

    // A call with frames in both the loader and the plug-in's binary counts as the loader's.
    if (throughLoader)
    {
        inLoader[(int) call].fetch_add (1);
    }
    else if (innermostInPlugin != nullptr)
    {
        inWrapper[(int) call].fetch_add (1);
        countAtSite (innermostInPlugin, (int) call);
    }
    else
    {
        elsewhere[(int) call].fetch_add (1);
    }
}

void note (Call call)
{
    // The counting flag stops re-entry: if backtrace allocates, that malloc comes back here and is
    // skipped instead of recursing.
    if (! armed || counting)
        return;

    counting = true;
    attribute (call);
    counting = false;
}

template <typename Function>
Function next (const char* name)
{
    // RTLD_NEXT finds the next definition after this one in lookup order, the library's own.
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

// The allocators call glibc's internal entry points directly, so they need no dlsym lookup on
// their first call.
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
    // Returns 0 on success, and also for a zero size whatever pointer came back; otherwise ENOMEM.
    return *result != nullptr || size == 0 ? 0 : ENOMEM;
}

void free (void* pointer)
{
    // Freeing null is not counted.
    if (pointer != nullptr)
        note (Call::allocation);

    __libc_free (pointer);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // The real function is looked up once, on the first call, and kept in a function-local static.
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
void watchCode (std::vector<CodeRange> watched, std::vector<CodeRange> pluginBinary)
{
    watchedCode = std::move (watched);
    pluginCode = std::move (pluginBinary);
    loaderCode = findDynamicLoaderCode();
    void* frames[4];
    // This first backtrace call loads the unwinder now, so that loading it later does not show up
    // among an armed thread's counts.
    backtrace (frames, 4);
}

void arm()
{
    armed = true;
    armings.fetch_add (1);

    // exchange sets the flag and returns its old value. A thread arming 100 times gives armings
    // 100 and threads 1 in the next tally, then threads 0 after that.
    if (! std::exchange (armedBefore, true))
        threads.fetch_add (1);
}

void disarm() { armed = false; }

// Each counter is exchanged with zero, so every call reports only what happened since the previous
// one.
Tallies takeTallies()
{
    Tallies tallies { take (inWatchedCode), take (inLoader),   take (inWrapper), take (elsewhere),
                      {},                   armings.exchange (0), threads.exchange (0) };

    for (auto& site : wrapperSites)
        if (const auto* address = site.address.exchange (nullptr))
            tallies.wrapperSites.push_back ({ address, take (site.counts) });

    return tallies;
}
} // namespace AudioThreadWatch
