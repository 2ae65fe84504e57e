#include "FactoryPrograms.h"
#include "ParamIDs.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

// Every change a user can make while audio plays, played through the whole processor: during
// the change the output may move no faster, and reach no higher, than it does with either the
// old or the new setting held throughout.
namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 256;
constexpr size_t settleLength = 24000; // the change comes half a second in
constexpr size_t watchLength = 4800;   // and is watched for a tenth of a second

// Plays stereo blocks (the same signal on both channels) through a prepared processor, through
// processBlockBypassed while `bypassed` is set, as a host would.
struct Session
{
    Session() { processor.prepareToPlay (fs, blockSize); }

    std::vector<float> play (const std::vector<float>& input)
    {
        std::vector<float> output (input.size());
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            const auto count = (int) std::min ((size_t) blockSize, input.size() - start);
            buffer.setSize (2, count, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, input.data() + start, count);

            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            std::copy_n (buffer.getReadPointer (0), count, output.begin() + (long) start);
        }

        return output;
    }

    // A loud second of low sine that ends on a crest, so that every filter holds something.
    void fillMemories() { play (test::sine (60.25, fs, (size_t) fs, 0.5)); }

    void set (const juce::String& id, float value) { test::setParameter (processor, id, value); }

    void setSlope (int element, int stages) { processor.elements.setStoredQ (element, EQProcessor::slopeCodeForStages (stages)); }

    VARNOXAudioProcessor processor;
    bool bypassed = false;
};

using Action = std::function<void (Session&)>;

struct Case
{
    const char* name;
    double sineHz;   // a frequency the change is heard at
    Action setUp;    // the state before the change, memories filled beforehand
    Action change;
    bool cutComesIn; // whether the change brings cut sections into use
};

const Case cases[] {
    { "low cut switching on", 60.5,
      [] (Session& s) { s.set (ParamIDs::LOWCUT_FREQ, 500.0f); s.set (ParamIDs::LOWCUT_ENABLED, 1.0f); s.fillMemories(); s.set (ParamIDs::LOWCUT_ENABLED, 0.0f); },
      [] (Session& s) { s.set (ParamIDs::LOWCUT_ENABLED, 1.0f); }, true },
    { "high cut switching on", 1000.5,
      [] (Session& s) { s.set (ParamIDs::HIGHCUT_FREQ, 200.0f); s.set (ParamIDs::HIGHCUT_ENABLED, 1.0f); s.fillMemories(); s.set (ParamIDs::HIGHCUT_ENABLED, 0.0f); },
      [] (Session& s) { s.set (ParamIDs::HIGHCUT_ENABLED, 1.0f); }, true },
    { "low cut switching off", 60.5,
      [] (Session& s) { s.set (ParamIDs::LOWCUT_FREQ, 500.0f); s.set (ParamIDs::LOWCUT_ENABLED, 1.0f); },
      [] (Session& s) { s.set (ParamIDs::LOWCUT_ENABLED, 0.0f); }, false },
    { "low cut from 12 to 72 dB/oct", 250.5,
      [] (Session& s) { s.set (ParamIDs::LOWCUT_FREQ, 500.0f); s.set (ParamIDs::LOWCUT_ENABLED, 1.0f); s.setSlope (ElementControls::lowCutElement, 6); s.fillMemories(); s.setSlope (ElementControls::lowCutElement, 1); },
      [] (Session& s) { s.setSlope (ElementControls::lowCutElement, 6); }, true },
    { "high cut from 12 to 72 dB/oct", 1000.5,
      [] (Session& s) { s.set (ParamIDs::HIGHCUT_FREQ, 500.0f); s.set (ParamIDs::HIGHCUT_ENABLED, 1.0f); s.setSlope (ElementControls::highCutElement, 6); s.fillMemories(); s.setSlope (ElementControls::highCutElement, 1); },
      [] (Session& s) { s.setSlope (ElementControls::highCutElement, 6); }, true },
    { "high cut from 72 to 12 dB/oct", 1000.5,
      [] (Session& s) { s.set (ParamIDs::HIGHCUT_FREQ, 500.0f); s.set (ParamIDs::HIGHCUT_ENABLED, 1.0f); s.setSlope (ElementControls::highCutElement, 6); },
      [] (Session& s) { s.setSlope (ElementControls::highCutElement, 1); }, false },
    { "band 1 from peak to low shelf", 100.5,
      [] (Session& s) { s.set (ParamIDs::BAND1_GAIN, -12.0f); s.set (ParamIDs::BAND1_FREQ, 1000.0f); },
      [] (Session& s) { s.processor.elements.setShelf (1, true); }, false },
    { "band 6 from high shelf to peak", 12000.5,
      [] (Session& s) { s.set (ParamIDs::BAND6_GAIN, -12.0f); s.set (ParamIDs::BAND6_FREQ, 4000.0f); s.processor.elements.setShelf (6, true); },
      [] (Session& s) { s.processor.elements.setShelf (6, false); }, false },
    { "program switching the low cut on", 60.5,
      [] (Session& s) { s.processor.setCurrentProgram (1); s.fillMemories(); s.processor.setCurrentProgram (FactoryPrograms::initIndex); },
      [] (Session& s) { s.processor.setCurrentProgram (1); }, true },
    { "bypass on", 1000.5,
      [] (Session& s) { s.set (ParamIDs::BAND4_GAIN, 12.0f); s.set (ParamIDs::BAND4_FREQ, 1000.0f); },
      [] (Session& s) { s.bypassed = true; }, false },
    { "bypass off", 1000.5,
      [] (Session& s) { s.set (ParamIDs::LOWCUT_FREQ, 500.0f); s.set (ParamIDs::LOWCUT_ENABLED, 1.0f); s.fillMemories(); s.bypassed = true; },
      [] (Session& s) { s.bypassed = false; }, false },
};

std::vector<float> noise (size_t length)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> sample (-0.25f, 0.25f);
    std::vector<float> out (length);
    std::generate (out.begin(), out.end(), [&] { return sample (random); });
    return out;
}

struct Figures
{
    float largestStep = 0, peak = 0;
};

// The watched stretch's largest step between neighbours (the step into it included) and peak.
Figures measure (const std::vector<float>& output)
{
    Figures figures;

    for (auto n = settleLength; n < settleLength + watchLength; ++n)
    {
        figures.largestStep = std::max (figures.largestStep, std::abs (output[n] - output[n - 1]));
        figures.peak = std::max (figures.peak, std::abs (output[n]));
    }

    return figures;
}

enum class When { never, atTheStart, halfWay };

// The case's set-up, then the signal with the change made when asked.
Figures play (const Case& c, const std::vector<float>& signal, When when)
{
    Session session;
    c.setUp (session);

    if (when == When::atTheStart)
        c.change (session);

    auto output = session.play ({ signal.begin(), signal.begin() + (long) settleLength });

    if (when == When::halfWay)
        c.change (session);

    const auto rest = session.play ({ signal.begin() + (long) settleLength, signal.end() });
    output.insert (output.end(), rest.begin(), rest.end());
    return measure (output);
}
} // namespace

TEST (Clicks, NoChangeStepsOrPeaksBeyondTheSettingsOnEitherSide)
{
    for (const auto& c : cases)
    {
        const std::pair<const char*, std::vector<float>> signals[] {
            { "sine", test::sine (c.sineHz, fs, settleLength + watchLength, 0.5) },
            { "noise", noise (settleLength + watchLength) },
        };

        for (const auto& [signalName, signal] : signals)
        {
            const auto before = play (c, signal, When::never);
            const auto after = play (c, signal, When::atTheStart);
            const auto during = play (c, signal, When::halfWay);
            const auto steadyStep = std::max (before.largestStep, after.largestStep);
            const auto steadyPeak = std::max (before.peak, after.peak);

            EXPECT_LE (during.largestStep, 1.5f * steadyStep + 1.0e-4f) << c.name << ", " << signalName;
            EXPECT_LE (during.peak, 1.05f * steadyPeak + 1.0e-4f) << c.name << ", " << signalName;
        }
    }
}

// A cut that filtered a loud signal, was switched off and is switched on again while the input
// is silent adds nothing of its own.
TEST (Clicks, SilenceStaysSilentWhenCutSectionsComeIntoUse)
{
    const std::vector<float> silence ((size_t) fs / 2);

    for (const auto& c : cases)
    {
        if (! c.cutComesIn)
            continue;

        Session session;
        c.setUp (session);
        const auto beforeChange = session.play (silence);
        ASSERT_LE (std::abs (beforeChange.back()), 1.0e-6f) << c.name;

        c.change (session);
        const auto afterChange = session.play (silence);
        const auto loudest = std::abs (*std::max_element (afterChange.begin(), afterChange.end(),
                                                          [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        EXPECT_LE (loudest, 1.0e-6f) << c.name;
    }
}
