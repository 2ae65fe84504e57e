// An empty JUCE window of the editor's size: what JUCE's own window and timers cost on this
// machine, the baseline the editor's idle CPU is measured against.

#include "EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Plain : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::grey); }
};

class EmptyWindowApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "VARNOX empty window"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow> ("VARNOX empty window", juce::Colours::grey, juce::DocumentWindow::closeButton);
        window->setUsingNativeTitleBar (false);
        window->setContentOwned (new Plain(), false);
        window->setContentComponentSize (EditorLayout::windowWidth, EditorLayout::windowHeight);
        window->centreWithSize (window->getWidth(), window->getHeight());
        window->setVisible (true);
    }

    void shutdown() override { window = nullptr; }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION (EmptyWindowApp)
