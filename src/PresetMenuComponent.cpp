/*
 * Constructs the preset menu so that mouse clicks pass through it and its children to what lies
 * beneath.
 */
#include "PresetMenuComponent.h"

#include "PluginProcessor.h"

PresetMenuComponent::PresetMenuComponent (VARNOXAudioProcessor& processor)
    : processorRef (processor)
{
    setInterceptsMouseClicks (false, false);
}

PresetMenuComponent::~PresetMenuComponent() = default;
