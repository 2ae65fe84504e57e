// An empty JUCE window of the editor's size: what JUCE's own window and timers cost on this
// machine, the baseline the editor's idle CPU is measured against. With --audio SETTINGS it also
// runs the audio device that the standalone app's settings file SETTINGS names, as the app opens
// it (two channels each way), writing silence, so that the device's own threads count on both
// sides.

#include "EditorLayout.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Plain : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::grey); }
};

struct Silence : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

class EmptyWindowApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "VARNOX empty window"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise (const juce::String& commandLine) override
    {
        const auto arguments = juce::StringArray::fromTokens (commandLine, true);

        if (const auto audio = arguments.indexOf ("--audio"); audio >= 0 && ! openAudio (arguments[audio + 1].unquoted()))
        {
            setApplicationReturnValue (1);
            quit();
            return;
        }

        window = std::make_unique<juce::DocumentWindow> ("VARNOX empty window", juce::Colours::grey, juce::DocumentWindow::closeButton);
        window->setUsingNativeTitleBar (false);
        window->setContentOwned (new Plain(), false);
        window->setContentComponentSize (EditorLayout::windowWidth, EditorLayout::windowHeight);
        window->centreWithSize (window->getWidth(), window->getHeight());
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        devices.removeAudioCallback (&silence);
        devices.closeAudioDevice();
    }

private:
    // The device the app's settings name, under the key JUCE's standalone app keeps it.
    bool openAudio (const juce::String& settingsPath)
    {
        const juce::PropertiesFile settings (juce::File (settingsPath), {});
        const auto setup = settings.getXmlValue ("audioSetup");

        if (setup == nullptr)
        {
            std::fprintf (stderr, "varnox-empty-window: no audio settings in '%s'\n", settingsPath.toRawUTF8());
            return false;
        }

        if (const auto error = devices.initialise (2, 2, setup.get(), false); error.isNotEmpty())
        {
            std::fprintf (stderr, "varnox-empty-window: the audio device did not open: %s\n", error.toRawUTF8());
            return false;
        }

        devices.addAudioCallback (&silence);
        return true;
    }

    juce::AudioDeviceManager devices;
    Silence silence;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION (EmptyWindowApp)
