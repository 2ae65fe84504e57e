#include "ParamIDs.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>

// The audio thread must neither allocate nor lock. This test binary replaces malloc and
// pthread_mutex_lock with counting versions that are armed only around processBlock.
namespace
{
thread_local bool armed = false;
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };

void noteAllocation()
{
    if (armed)
        allocations.fetch_add (1);
}
} // namespace

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

// Aligned operator new takes these.
void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr || size == 0 ? 0 : ENOMEM;
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (armed)
        locks.fetch_add (1);

    return next (mutex);
}
}

namespace
{
void processArmed (VARNOXAudioProcessor& processor, juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::MidiBuffer midi;
    armed = true;

    if (bypassed)
        processor.processBlockBypassed (buffer, midi);
    else
        processor.processBlock (buffer, midi);

    armed = false;
}

// Programs, tone sweeps, selections, shelves and cuts changing between blocks of every size,
// longer ones than prepared included, on noise, with the host's bypass coming and going.
void exercise (VARNOXAudioProcessor& processor)
{
    juce::Random random (5);
    const int sizes[] { 1, 17, 256, 512, 5000 };

    for (int block = 0; block < 400; ++block)
    {
        if (block % 40 == 0)
            processor.setCurrentProgram ((block / 40) % 6);

        test::setParameter (processor, ParamIDs::TONE, random.nextFloat());
        test::setParameter (processor, ParamIDs::bandGain (1 + block % 6), random.nextFloat() * 60.0f - 30.0f);
        test::setParameter (processor, ParamIDs::LOWCUT_ENABLED, (float) (block % 2));
        processor.elements.select (block % 9 - 1);
        processor.elements.setShelf (6, block % 3 == 0);

        juce::AudioBuffer<float> buffer (block % 7 == 0 ? 1 : 2, sizes[block % 5]);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                buffer.setSample (channel, n, random.nextFloat() - 0.5f);

        processArmed (processor, buffer, block % 10 >= 7);
    }
}
} // namespace

TEST (Realtime, ProcessingNeitherAllocatesNorLocks)
{
    VARNOXAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    allocations.store (0);
    locks.store (0);

    exercise (processor);

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
}

// The detectors themselves: an allocation and a lock made while armed are seen.
TEST (Realtime, TheDetectorsFire)
{
    allocations.store (0);
    locks.store (0);
    std::mutex mutex;

    armed = true;
    auto* block = new std::vector<float> (100);
    mutex.lock();
    armed = false;

    mutex.unlock();
    delete block;
    EXPECT_GE (allocations.load(), 1);
    EXPECT_EQ (locks.load(), 1);
}
