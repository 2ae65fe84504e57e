/*
 * Replays every saved state in the fuzzer's corpus directory through stateCheck::replay and
 * expects no problems from any of them. The other three tests feed each check a state, buffer or
 * saved block that is known to be bad, so a check that stopped reporting would fail here rather
 * than pass the corpus vacuously. Each bad input breaks exactly one value, so each expected count
 * equals the number of values broken.
 */
#include "fuzz/StateChecks.h"

#include <gtest/gtest.h>

#include <limits>

// The fuzzer's corpus of saved states, odd and real, replayed through the fuzzer's own checks,
// so the cases it found keep passing in every ordinary build.

namespace
{
// The listing is not recursive, and it is sorted so that files are replayed and failures are
// reported in the same order on every filesystem.
juce::Array<juce::File> corpusFiles()
{
    auto files = juce::File (VARNOX_STATE_CORPUS_DIR).findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

// A parameter stuck at any value, even one no JUCE parameter class would hold.
struct FixedParameter : juce::AudioProcessorParameter
{
    // Because setValue ignores its argument, the reported value stays whatever was passed in,
    // including values outside 0 to 1 and NaN.
    explicit FixedParameter (float valueToReport) : value (valueToReport) {}

    float getValue() const override { return value; }
    void setValue (float) override {}
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int) const override { return "fixed"; }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String&) const override { return 0.0f; }

    const float value;
};
} // namespace

TEST (StateCorpus, EveryCaseRestoresPlaysAndRoundTrips)
{
    const auto files = corpusFiles();
    // With fewer than ten files the build is taken to have lost the corpus, since an empty
    // directory would otherwise let the loop below pass without checking anything.
    ASSERT_GE (files.size(), 10) << "corpus missing from " << VARNOX_STATE_CORPUS_DIR;

    for (const auto& file : files)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();

        const auto problems = stateCheck::replay (block.getData(), block.getSize());
        EXPECT_TRUE (problems.isEmpty()) << file.getFileName() << ":\n" << problems.joinIntoString ("\n");
    }
}

TEST (StateCorpus, ChecksNoticeValuesOutOfRange)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    // Elements 1 and 6 are the ones whose remembered Q is saved. Each added FixedParameter is
    // handed to the processor through addParameter, which takes ownership of it.
    const std::pair<const char*, std::function<void (VARNOXAudioProcessor&)>> cases[] {
        { "remembered Q infinite", [] (auto& p) { p.elements.setRememberedQ (1, inf); } },
        { "remembered Q zero", [] (auto& p) { p.elements.setRememberedQ (6, 0.0f); } },
        { "parameter above 1", [] (auto& p) { p.addParameter (new FixedParameter (1.5f)); } },
        { "parameter below 0", [] (auto& p) { p.addParameter (new FixedParameter (-0.01f)); } },
        { "parameter not a number", [] (auto& p) { p.addParameter (new FixedParameter (nan)); } },
    };

    for (const auto& [name, breakIt] : cases)
    {
        // A fresh processor is made for each case so that breaks do not pile up. The first
        // expectation shows the default state is clean, so the single problem counted afterwards
        // comes from the break alone.
        VARNOXAudioProcessor processor;
        EXPECT_TRUE (stateCheck::rangeProblems (processor).isEmpty()) << name;
        breakIt (processor);
        EXPECT_EQ (stateCheck::rangeProblems (processor).size(), 1) << name;
    }
}

TEST (StateCorpus, ChecksNoticeNonFiniteOutput)
{
    auto buffer = stateCheck::testSignal();
    EXPECT_TRUE (stateCheck::nonFiniteSamples (buffer).isEmpty());

    buffer.setSample (1, 17, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 255, std::numeric_limits<float>::quiet_NaN());
    // There is one infinity on channel 1 and one NaN on channel 0, so the count of two shows that
    // each bad sample is reported and that both kinds are noticed.
    EXPECT_EQ (stateCheck::nonFiniteSamples (buffer).size(), 2);
}

TEST (StateCorpus, ChecksNoticeAChangedRoundTrip)
{
    VARNOXAudioProcessor processor;
    const auto saved = stateCheck::save (processor);
    // A default state that round-trips unchanged is the baseline, so the one problem counted next
    // comes only from the spelling of the root.
    EXPECT_TRUE (stateCheck::roundTripProblems (saved).isEmpty());

    // Restored fine, but saved back with the processor's own spelling of the root.
    EXPECT_EQ (stateCheck::roundTripProblems (stateCheck::withLowerCaseRoot (saved)).size(), 1);
}
