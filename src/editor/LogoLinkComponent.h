#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An invisible area over the emblem in the background: a pointing hand on hover, and the
// maker's catalogue page in the browser on a press.
class LogoLinkComponent : public juce::Component
{
public:
    LogoLinkComponent();
    ~LogoLinkComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // The catalogue page on the company's web site (the one the build names for the plug-in).
    static juce::String catalogueAddress();

    const juce::String url { catalogueAddress() };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoLinkComponent)
};
