#include "ParamIDs.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Runs processBlock on its own thread, as a host's audio thread does, until it is destroyed.
class AudioThread
{
public:
    AudioThread (VARNOXAudioProcessor& processor, std::function<void (juce::AudioBuffer<float>&)> fill)
        : thread ([this, &processor, fill]
          {
              juce::AudioBuffer<float> buffer (2, 256);
              juce::MidiBuffer midi;

              while (running.load())
              {
                  fill (buffer);
                  processor.processBlock (buffer, midi);
                  blocks.fetch_add (1);
              }
          })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running.store (false);

        if (thread.joinable())
            thread.join();
    }

    int blocksProcessed() const { return blocks.load(); }

private:
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

// Meant to run under ThreadSanitizer: the audio thread processes while the message thread
// does everything an editor, the graph and a program change do to the shared state.
TEST (Concurrency, MessageThreadEditsDoNotRaceTheAudioThread)
{
    VARNOXAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto input = test::sine (440.0, 48000.0, 256);
    AudioThread audio (processor, [&input] (auto& buffer)
    {
        buffer.copyFrom (0, 0, input.data(), 256);
        buffer.copyFrom (1, 0, input.data(), 256);
    });

    juce::Random random (3);

    for (int step = 0; step < 2000 || audio.blocksProcessed() < 50; ++step)
    {
        const auto band = 1 + step % 6;
        test::setParameter (processor, ParamIDs::bandGain (band), random.nextFloat() * 24.0f - 12.0f);
        test::setParameter (processor, ParamIDs::bandFreq (band), 20.0f + random.nextFloat() * 19980.0f);
        test::setParameter (processor, ParamIDs::Q_GLOBAL, 0.1f + random.nextFloat() * 10.0f);
        test::setParameter (processor, ParamIDs::TONE, random.nextFloat());
        test::setParameter (processor, ParamIDs::LOWCUT_ENABLED, (float) (step % 2));
        processor.elements.select (step % 9 - 1);
        processor.elements.setStoredQ ((step % 8), 0.1f + random.nextFloat() * 5.0f);
        processor.elements.setShelf (1, step % 3 == 0);
        processor.elements.setShelf (6, step % 5 == 0);

        // What the message thread does besides: mirroring the selection, and the graph's routing.
        processor.elements.sync();
        juce::ignoreUnused (processor.elements.route());
        juce::ignoreUnused (processor.signalPresent.load());
    }

    audio.stop();
    EXPECT_GT (audio.blocksProcessed(), 0);
}

// Programs, state and spectra on the message thread and automation from a third thread, all
// while the audio thread runs; afterwards the last automated values must survive a save.
TEST (Concurrency, ProgramsStateSpectraAndAutomationAlongsideTheAudioThread)
{
    VARNOXAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::Random noise (1);
    AudioThread audio (processor, [&noise] (auto& buffer)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < 256; ++n)
                buffer.setSample (channel, n, noise.nextFloat() - 0.5f);
    });
    std::atomic<bool> running { true };

    const auto& parameters = processor.getParameters();
    std::thread automation ([&]
    {
        juce::Random random (2);

        while (running.load())
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

        // The final word, which a save afterwards must hold.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (0.25f);
    });

    std::vector<float> spectrum;

    for (int step = 0; step < 300 || audio.blocksProcessed() < 200; ++step)
    {
        processor.setCurrentProgram (step % 6);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        processor.inputAnalyzer.getSpectrum (spectrum);
        processor.outputAnalyzer.getSpectrum (spectrum);
    }

    running.store (false);
    automation.join();
    audio.stop();

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    VARNOXAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());

    VARNOXAudioProcessor reference;

    for (auto* parameter : reference.getParameters())
        parameter->setValueNotifyingHost (0.25f);

    for (auto* parameter : reference.getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_EQ (test::rawValue (restored, id), test::rawValue (reference, id)) << id;
    }
}
