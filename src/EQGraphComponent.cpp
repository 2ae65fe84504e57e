/*
 * Builds the graph component, which lets every mouse click pass through.
 */
#include "EQGraphComponent.h"

#include "PluginProcessor.h"

EQGraphComponent::EQGraphComponent (VARNOXAudioProcessor& processor)
    : processorRef (processor)
{
    setInterceptsMouseClicks (false, false);
}

EQGraphComponent::~EQGraphComponent() = default;
