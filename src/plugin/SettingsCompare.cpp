/*
 * Swaps the heard settings with a kept snapshot for A/B compare, capturing what is heard before
 * applying or recording the kept one.
 */
#include "SettingsCompare.h"

#include "PluginProcessor.h"

SettingsCompare::SettingsCompare (VARNOXAudioProcessor& owner)
    : processor (owner), histories { EditHistory { owner }, EditHistory { owner } }
{
}

void SettingsCompare::switchTo (Slot slot)
{
    if (slot == current || history().isStepOpen())
        return;

    auto heard = SettingsSnapshot::capture (processor);

    // On the first switch nothing is kept yet, so the new slot starts as what is heard.
    if (kept.has_value())
        kept->applyTo (processor);

    kept = std::move (heard);
    current = slot;
}

void SettingsCompare::copyToOther()
{
    if (history().isStepOpen())
        return;

    auto heard = SettingsSnapshot::capture (processor);
    auto& otherHistory = histories[index (current == Slot::a ? Slot::b : Slot::a)];

    if (kept.has_value())
        otherHistory.record (*kept, heard);

    kept = std::move (heard);
}
