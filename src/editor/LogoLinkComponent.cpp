/*
 * Shows a pointing hand while the mouse is over it and opens the stored address in the default
 * browser on a press.
 */
#include "LogoLinkComponent.h"

LogoLinkComponent::LogoLinkComponent() = default;

LogoLinkComponent::~LogoLinkComponent() = default;

juce::String LogoLinkComponent::catalogueAddress()
{
    // Only the domain of the build's website is kept, so any path it has is dropped.
    return "https://" + juce::URL (JucePlugin_ManufacturerWebsite).getDomain() + "/all-plugins";
}

void LogoLinkComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LogoLinkComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor());
}

void LogoLinkComponent::mouseDown (const juce::MouseEvent&)
{
    juce::URL (url).launchInDefaultBrowser();
}
