/*
 * Stress checks for a loaded plug-in instance. They cover a matrix of rates, block sizes and
 * hostile signals; automation from two threads while states are saved; state and program
 * round-trips; and an audit of what the audio thread did inside and around processBlock. Every
 * block goes through processWatched, which arms AudioThreadWatch only around processBlock. It also
 * keeps the file-level lastBlockLength and grownBlocks in step with prepare. checkAudioThread
 * reads the tallies and grown-block count built up by the checks run before it, and checkWrapper
 * resets the count.
 */
#include "HostStress.h"

#include "AudioThreadWatch.h"

#include <atomic>
#include <limits>
#include <map>
#include <thread>

namespace
{
// Seven rates and six block sizes give 42 preparations for each channel layout, each played with
// every signal.
constexpr double sampleRates[] { 8000, 22050, 44100, 48000, 88200, 96000, 192000 };
constexpr int blockSizes[] { 1, 17, 64, 256, 1024, 4096 };

enum class Signal { noise, impulses, squareWave, silenceAfterNoise, nonFinite };
constexpr Signal signals[] { Signal::noise, Signal::impulses, Signal::squareWave, Signal::silenceAfterNoise, Signal::nonFinite };
const char* const signalNames[] { "noise", "impulses", "square wave", "silence after noise", "NaN and infinities" };

// Noise depends on the caller's Random; every other signal depends only on n. For example, the
// square wave is 1 for n 0 to 49 and -1 for n 50 to 99, and impulses fall on n 0, 997, 1994 and so
// on.
float sampleOf (Signal signal, int n, int length, juce::Random& random)
{
    switch (signal)
    {
        case Signal::noise:             return random.nextFloat() * 2.0f - 1.0f;
        case Signal::impulses:          return n % 997 == 0 ? 1.0f : 0.0f;
        case Signal::squareWave:        return (n / 50) % 2 == 0 ? 1.0f : -1.0f;
        // With a length of 12000, samples 0 to 5999 are noise and the rest are zero, so a decaying
        // tail follows the input.
        case Signal::silenceAfterNoise: return n < length / 2 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
        // Breaks out of the switch to the table below, which cycles NaN, +inf, -inf and 0.5 as n
        // goes through 0, 1, 2 and 3 modulo 4.
        case Signal::nonFinite:         break;
    }

    const float specials[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 0.5f };
    return specials[n % 4];
}

// What a block left behind that a host would not accept.
struct Findings
{
    int nonFinite = 0;
    int subnormal = 0;
    float peak = 0.0f;

    // Adds to the counts across calls, so one Findings covers every block of a play call.
    void scan (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            for (int n = 0; n < buffer.getNumSamples(); ++n)
            {
                const auto x = buffer.getSample (channel, n);
                nonFinite += std::isfinite (x) ? 0 : 1;
                subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
                // Non-finite samples are left out of the peak; std::max with a NaN argument could
                // otherwise hide the real peak or record NaN.
                peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : peak;
            }
        }
    }
};

// How many blocks were longer than the block before them since the last preparation (after it,
// than the prepared size): JUCE 7.0.5's LV2 wrapper sets its buffer to each block's length, and
// AudioBuffer keeps its memory only while shrinking, so each such block allocates there.
std::atomic<int> grownBlocks { 0 };
// Plain int: it is used only by the thread that prepares or processes. In checkAutomation the
// audio thread starts after prepare and is joined before anything else touches it.
int lastBlockLength = 0;

void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    // Set before prepareToPlay, so getSampleRate and getBlockSize already give the new values
    // while the plug-in prepares.
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
    // The first block of the prepared size therefore does not count as grown.
    lastBlockLength = blockSize;
}

void processWatched (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // In checkMatrix a zero-sample block follows each preparation, so the first real block counts
    // once. For example, after prepare at 256, the sequence 0 then 256 then 256 adds one.
    grownBlocks += buffer.getNumSamples() > lastBlockLength ? 1 : 0;
    lastBlockLength = buffer.getNumSamples();
    // Only processBlock is bracketed; filling the buffer and scanning it are not tallied.
    AudioThreadWatch::arm();
    instance.processBlock (buffer, midi);
    AudioThreadWatch::disarm();
}

// Plays one signal in blocks of one size (at least one block); returns what it found.
Findings play (juce::AudioPluginInstance& instance, Signal signal, int blockSize, int length,
               const std::function<void()>& everyBlock = {})
{
    const auto channels = instance.getTotalNumInputChannels();
    // The loop steps a whole block at a time, so the last block may run past length. With a length
    // of 12000 and blocks of 4096, three blocks play 12288 samples.
    length = std::max (length, blockSize);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    // Fixed seed, so the noise is the same on every run and a failure reproduces.
    juce::Random random (7);
    Findings findings;

    for (int start = 0; start < length; start += blockSize)
    {
        // Refilled every block, because processBlock works in place and the buffer holds the
        // previous output.
        for (int channel = 0; channel < channels; ++channel)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (channel, n, sampleOf (signal, start + n, length, random));

        // Runs on the calling thread just before each block, as host automation delivered with a
        // block would.
        if (everyBlock)
            everyBlock();

        processWatched (instance, buffer, midi);
        findings.scan (buffer);
    }

    return findings;
}

// 42 rate and block preparations times five signals make 210 cases per layout. Each case plays a
// quarter second, for example 12000 samples at 48 kHz, or 12000 one-sample blocks.
void checkMatrix (Report& report, juce::AudioPluginInstance& instance)
{
    juce::StringArray problems;
    auto cases = 0;

    for (auto sampleRate : sampleRates)
    {
        for (auto blockSize : blockSizes)
        {
            prepare (instance, sampleRate, blockSize);

            // A zero-length block straight after preparation, with the input channel count.
            juce::AudioBuffer<float> empty (instance.getTotalNumInputChannels(), 0);
            juce::MidiBuffer midi;
            processWatched (instance, empty, midi);

            for (auto signal : signals)
            {
                const auto findings = play (instance, signal, blockSize, (int) (sampleRate / 4));
                ++cases;

                // Full scale in, +3 dB and at most a few dB of filter overshoot out.
                if (findings.nonFinite > 0 || findings.subnormal > 0 || findings.peak > 4.0f)
                    problems.add (juce::String (sampleRate) + " Hz/" + juce::String (blockSize) + " "
                                  + signalNames[(int) signal] + ": " + juce::String (findings.nonFinite) + " non-finite, "
                                  + juce::String (findings.subnormal) + " subnormal, peak " + juce::String (findings.peak));
            }

            // Released after each combination, so the next prepare starts from an unprepared
            // instance.
            instance.releaseResources();
        }
    }

    // Only the first three problems go into the detail, but the detail gives the total count.
    const auto shown = std::min (problems.size(), 3);
    report.check (problems.isEmpty(), juce::String (cases) + " rate/block/signal cases finite, normal and bounded",
                  problems.isEmpty() ? juce::String()
                                     : juce::String (problems.size()) + " failed, first: " + problems.joinIntoString ("; ", 0, shown));
}
} // namespace

// Random values for every parameter every 32 samples on the audio thread while a second thread
// automates too, and the message thread does what a host's does meanwhile: delivers messages and
// saves the state now and then.
void checkAutomation (Report& report, juce::AudioPluginInstance& instance)
{
    // 96000 samples in 32-sample blocks is 3000 blocks, two seconds at 48 kHz.
    prepare (instance, 48000.0, 32);
    const auto parameters = pluginParameters (instance);
    std::atomic<bool> playing { true };
    // Written only by the audio thread; read here after join, which orders the write before the
    // read.
    Findings findings;

    std::thread audio ([&]
    {
        // Each thread has its own Random and seed, so neither shares generator state with the
        // other.
        juce::Random random (12);
        findings = play (instance, Signal::noise, 32, 96000, [&]
        {
            for (auto* parameter : parameters)
                parameter->setValue (random.nextFloat());
        });
        // Clearing the flag after the last block ends both the automation thread's loop and the
        // message thread's loop.
        playing.store (false);
    });

    std::thread automation ([&]
    {
        juce::Random random (11);

        while (playing.load())
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
    });

    auto saves = 0;

    while (playing.load())
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        ++saves;
        // Delivers pending messages for up to 2 ms between saves, so saves interleave with
        // asynchronous notifications.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    // Both threads are joined before releaseResources, so release never overlaps a processBlock or
    // a setValueNotifyingHost call.
    audio.join();
    automation.join();
    instance.releaseResources();

    report.check (findings.nonFinite == 0 && findings.subnormal == 0,
                  "automation from the audio thread and a second thread, " + juce::String (saves)
                      + " saves meanwhile: output finite and normal",
                  juce::String (findings.nonFinite) + " non-finite, " + juce::String (findings.subnormal) + " subnormal");
}

namespace
{
// Hosts hand parameter and program changes over with the next block they process (LV2 has no
// other way for parameters).
void processOneBlock (juce::AudioPluginInstance& instance)
{
    // A full prepare, one 64-sample block and a release, so a pending change is applied before the
    // state is saved.
    prepare (instance, 48000.0, 64);
    play (instance, Signal::noise, 64, 64);
    instance.releaseResources();
}

// With 120 and 118 bytes that agree up to byte 40, this gives "120 then 118 bytes, first
// difference at byte 40". If one block is a prefix of the other, the index is the shorter size.
juce::String describeDifference (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
{
    auto index = 0;

    while (index < (int) std::min (expected.getSize(), actual.getSize()) && expected[index] == actual[index])
        ++index;

    return juce::String ((int) expected.getSize()) + " then " + juce::String ((int) actual.getSize())
           + " bytes, first difference at byte " + juce::String (index);
}
} // namespace

void checkState (Report& report, juce::AudioPluginInstance& instance, const InstanceFactory& createInstance)
{
    juce::Random random (13);

    // Seeded, so the randomised state is the same on every run.
    for (auto* parameter : pluginParameters (instance))
        parameter->setValueNotifyingHost (random.nextFloat());

    processOneBlock (instance);
    juce::MemoryBlock first, second, defaults;
    instance.getStateInformation (first);

    // If the factory returns null, second stays empty and the check below fails whether first is
    // empty or not.
    if (const auto fresh = createInstance())
    {
        fresh->getStateInformation (defaults);
        fresh->setStateInformation (first.getData(), (int) first.getSize());
        fresh->getStateInformation (second);
    }

    // Requiring a difference from the defaults stops a state that ignores parameters, or is empty,
    // from passing.
    report.check (first == second && first != defaults,
                  "randomised state restored into a fresh instance and saved again gives the same bytes",
                  first == defaults ? "the randomised values are not in the saved state"
                                    : (first != second ? describeDifference (first, second) : juce::String()));

    juce::StringArray unstable;
    juce::Array<juce::MemoryBlock> programStates;

    for (int program = 0; program < instance.getNumPrograms(); ++program)
    {
        instance.setCurrentProgram (program);
        processOneBlock (instance);
        juce::MemoryBlock saved, again;
        instance.getStateInformation (saved);
        // Restored into the same instance and saved again; any byte change shows as unstable.
        instance.setStateInformation (saved.getData(), (int) saved.getSize());
        instance.getStateInformation (again);
        // Only distinct states are kept, so the count equals the number of programs only when no
        // two programs save the same bytes.
        programStates.addIfNotAlreadyThere (saved);

        if (saved != again)
            unstable.add (instance.getProgramName (program) + " (" + describeDifference (saved, again) + ")");
    }

    report.check (unstable.isEmpty() && programStates.size() == instance.getNumPrograms(),
                  "every program's state differs from the others' and round-trips",
                  juce::String (programStates.size()) + " different states for " + juce::String (instance.getNumPrograms())
                      + " programs" + (unstable.isEmpty() ? "" : "; unstable: " + unstable.joinIntoString (", ")));
}

namespace
{
juce::String describe (const AudioThreadWatch::Tally& tally)
{
    return juce::String (tally.allocations) + " allocations or frees, " + juce::String (tally.locks) + " locks, "
           + juce::String (tally.waits) + " waits";
}

// What JUCE 7.0.5's wrappers allocate around processBlock that no code of the plug-in can change,
// by the function they do it in, and how many allocations and frees each block may make there.
struct UnavoidableAllocation
{
    const char* function;
    const char* cause;
    int perBlock;
    // Allowed per block that was longer than the one before it.
    int perGrownBlock;
};

const UnavoidableAllocation unavoidableAllocations[] {
    { "void juce::JuceVST3Component::processAudio<", "VST3: a copy of each input bus's channel mapping, a std::vector", 2, 0 },
    { "juce::lv2_client::LV2PluginInstance::run(", "LV2: its buffer set to a block longer than the one before", 0, 2 },
};

// Prefix match against the named function; the first table entry that matches wins.
const UnavoidableAllocation* findUnavoidable (const juce::String& function)
{
    for (const auto& allocation : unavoidableAllocations)
        if (function.startsWith (allocation.function))
            return &allocation;

    return nullptr;
}

// Checks the wrapper's allocations against what JUCE's code must make; notes its locks by site.
void checkWrapper (Report& report, const AudioThreadWatch::Tallies& tallies, const std::vector<CodeRange>& pluginFunctions)
{
    // Resets the count, so a later call counts only blocks processed after this one.
    const auto grown = grownBlocks.exchange (0);
    juce::StringArray avoidable, unavoidable, locks;
    std::map<const UnavoidableAllocation*, int> madeBy;

    for (const auto& site : tallies.wrapperSites)
    {
        const auto function = nameOfFunctionAt (pluginFunctions, site.address);
        const auto* known = findUnavoidable (function);

        // A known site's allocations are summed and judged against its budget below. Any other
        // site with allocations or waits is listed as avoidable.
        if (site.tally.allocations > 0 && known != nullptr)
            madeBy[known] += site.tally.allocations;
        else if (site.tally.allocations > 0 || site.tally.waits > 0)
            avoidable.add (function + ": " + describe (site.tally));

        // Locks are collected only for the note below and do not fail the check.
        if (site.tally.locks > 0)
            locks.addIfNotAlreadyThere (function);
    }

    for (const auto& [known, count] : madeBy)
    {
        // For example, VST3 over 3000 armed blocks is allowed 6000; LV2 with 42 grown blocks is
        // allowed 84.
        const auto allowed = known->perBlock * tallies.armings + known->perGrownBlock * grown;
        (count <= allowed ? unavoidable : avoidable).add (juce::String (known->cause) + ": " + juce::String (count)
                                                          + " allocations or frees, at most " + juce::String (allowed));
    }

    // The loader is allowed one allocation per new thread and no waits.
    if (tallies.inLoader.allocations > tallies.threads || tallies.inLoader.waits > 0)
        avoidable.add ("the dynamic loader: " + describe (tallies.inLoader) + " for " + juce::String (tallies.threads) + " new threads");

    report.check (avoidable.isEmpty(), "the format wrapper allocates and waits only where JUCE's code must",
                  avoidable.isEmpty() ? juce::String (tallies.armings) + " blocks, " + juce::String (grown) + " longer than the one before"
                                      : avoidable.joinIntoString ("; "));

    for (const auto& line : unavoidable)
        report.note ("  " + line);

    report.note ("  thread-local storage set up by the dynamic loader: " + juce::String (tallies.inLoader.allocations)
                 + " allocations for " + juce::String (tallies.threads) + " new threads");
    report.note ("  locks in the format wrapper (JUCE's callback lock and parameter listeners): " + juce::String (tallies.inWrapper.locks)
                 + ", in " + locks.joinIntoString (", "));
}
} // namespace

void checkAudioThread (Report& report, const std::vector<CodeRange>& pluginFunctions)
{
    // Without the watch there are no tallies to judge, so the check is skipped rather than passed.
    if (! AudioThreadWatch::isAvailable())
    {
        report.skip ("no allocation, free, lock or wait in processBlock", "the sanitizer runtime owns malloc and the locks");
        return;
    }

    const auto tallies = AudioThreadWatch::takeTallies();
    report.check (tallies.inWatchedCode.isClean(), "no allocation, free, lock or wait in processBlock", describe (tallies.inWatchedCode));
    checkWrapper (report, tallies, pluginFunctions);
    report.note ("in the host around processBlock: " + describe (tallies.elsewhere));
}

void checkProcessing (Report& report, juce::AudioPluginInstance& instance, bool monoAllowed)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();

    // Stereo is always played; mono only when the caller allows it.
    for (const auto& channels : monoAllowed ? juce::Array<juce::AudioChannelSet> { stereo, mono } : juce::Array<juce::AudioChannelSet> { stereo })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channels);
        layout.outputBuses.add (channels);
        // A refused layout is reported as a failure, but the matrix still runs on whatever layout
        // the instance kept.
        report.check (instance.setBusesLayout (layout), "processing in " + channels.getDescription());
        checkMatrix (report, instance);
    }
}
