#include "HostStress.h"

#include "AudioThreadWatch.h"

#include <atomic>
#include <limits>
#include <thread>

namespace
{
constexpr double sampleRates[] { 8000, 22050, 44100, 48000, 88200, 96000, 192000 };
constexpr int blockSizes[] { 1, 17, 64, 256, 1024, 4096 };

enum class Signal { noise, impulses, squareWave, silenceAfterNoise, nonFinite };
constexpr Signal signals[] { Signal::noise, Signal::impulses, Signal::squareWave, Signal::silenceAfterNoise, Signal::nonFinite };
const char* const signalNames[] { "noise", "impulses", "square wave", "silence after noise", "NaN and infinities" };

float sampleOf (Signal signal, int n, int length, juce::Random& random)
{
    switch (signal)
    {
        case Signal::noise:             return random.nextFloat() * 2.0f - 1.0f;
        case Signal::impulses:          return n % 997 == 0 ? 1.0f : 0.0f;
        case Signal::squareWave:        return (n / 50) % 2 == 0 ? 1.0f : -1.0f;
        case Signal::silenceAfterNoise: return n < length / 2 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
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

    void scan (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            for (int n = 0; n < buffer.getNumSamples(); ++n)
            {
                const auto x = buffer.getSample (channel, n);
                nonFinite += std::isfinite (x) ? 0 : 1;
                subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
                peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : peak;
            }
        }
    }
};

// Plays one signal in blocks of one size (at least one block); returns what it found.
Findings play (juce::AudioPluginInstance& instance, Signal signal, int blockSize, int length,
               const std::function<void()>& everyBlock = {})
{
    const auto channels = instance.getTotalNumInputChannels();
    length = std::max (length, blockSize);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    Findings findings;

    for (int start = 0; start < length; start += blockSize)
    {
        for (int channel = 0; channel < channels; ++channel)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (channel, n, sampleOf (signal, start + n, length, random));

        if (everyBlock)
            everyBlock();

        AudioThreadWatch::arm();
        instance.processBlock (buffer, midi);
        AudioThreadWatch::disarm();
        findings.scan (buffer);
    }

    return findings;
}

void checkMatrix (Report& report, juce::AudioPluginInstance& instance)
{
    juce::StringArray problems;
    auto cases = 0;

    for (auto sampleRate : sampleRates)
    {
        for (auto blockSize : blockSizes)
        {
            instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
            instance.prepareToPlay (sampleRate, blockSize);

            juce::AudioBuffer<float> empty (instance.getTotalNumInputChannels(), 0);
            juce::MidiBuffer midi;
            AudioThreadWatch::arm();
            instance.processBlock (empty, midi);
            AudioThreadWatch::disarm();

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

            instance.releaseResources();
        }
    }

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
    instance.setRateAndBufferSizeDetails (48000.0, 32);
    instance.prepareToPlay (48000.0, 32);
    const auto parameters = pluginParameters (instance);
    std::atomic<bool> playing { true };
    Findings findings;

    std::thread audio ([&]
    {
        juce::Random random (12);
        findings = play (instance, Signal::noise, 32, 96000, [&]
        {
            for (auto* parameter : parameters)
                parameter->setValue (random.nextFloat());
        });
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
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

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
    instance.setRateAndBufferSizeDetails (48000.0, 64);
    instance.prepareToPlay (48000.0, 64);
    play (instance, Signal::noise, 64, 64);
    instance.releaseResources();
}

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

    for (auto* parameter : pluginParameters (instance))
        parameter->setValueNotifyingHost (random.nextFloat());

    processOneBlock (instance);
    juce::MemoryBlock first, second, defaults;
    instance.getStateInformation (first);

    if (const auto fresh = createInstance())
    {
        fresh->getStateInformation (defaults);
        fresh->setStateInformation (first.getData(), (int) first.getSize());
        fresh->getStateInformation (second);
    }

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
        instance.setStateInformation (saved.getData(), (int) saved.getSize());
        instance.getStateInformation (again);
        programStates.addIfNotAlreadyThere (saved);

        if (saved != again)
            unstable.add (instance.getProgramName (program) + " (" + describeDifference (saved, again) + ")");
    }

    report.check (unstable.isEmpty() && programStates.size() == instance.getNumPrograms(),
                  "every program's state differs from the others' and round-trips",
                  juce::String (programStates.size()) + " different states for " + juce::String (instance.getNumPrograms())
                      + " programs" + (unstable.isEmpty() ? "" : "; unstable: " + unstable.joinIntoString (", ")));
}

void checkAudioThread (Report& report)
{
    if (! AudioThreadWatch::isAvailable())
    {
        report.skip ("no allocation, free, lock or wait in processBlock", "the sanitizer runtime owns malloc and the locks");
        return;
    }

    const auto tallies = AudioThreadWatch::takeTallies();
    const auto describe = [] (const AudioThreadWatch::Tally& tally)
    {
        return juce::String (tally.allocations) + " allocations or frees, " + juce::String (tally.locks) + " locks, "
               + juce::String (tally.waits) + " waits";
    };

    report.check (tallies.inWatchedCode.isClean(), "no allocation, free, lock or wait in processBlock", describe (tallies.inWatchedCode));
    report.note ("around processBlock, in the format wrapper and the host: " + describe (tallies.elsewhere));
}

void checkProcessing (Report& report, juce::AudioPluginInstance& instance, bool monoAllowed)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();

    for (const auto& channels : monoAllowed ? juce::Array<juce::AudioChannelSet> { stereo, mono } : juce::Array<juce::AudioChannelSet> { stereo })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channels);
        layout.outputBuses.add (channels);
        report.check (instance.setBusesLayout (layout), "processing in " + channels.getDescription());
        checkMatrix (report, instance);
    }
}
