#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // The editor's preferences go to a folder of the tests', not the user's.
    const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("varnox-tests-config");
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    // Processors and editors expect a message manager, as they have in a host.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
