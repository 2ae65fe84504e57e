/*
 * Draws a 40-character bar on stderr, rewriting the same line with a carriage return. Since
 * shownPercent starts at -1, the first update always draws.
 */
#include "ProgressBar.h"

#include <iostream>

namespace
{
constexpr int barWidth = 40;
}

ProgressBar::ProgressBar (juce::int64 totalAmount, bool isVisible)
    : total (std::max<juce::int64> (totalAmount, 1)), visible (isVisible)
{
}

void ProgressBar::update (juce::int64 done)
{
    // total is at least 1, so there is no division by zero. With total 200 and done 37 this gives
    // 3700 / 200 = 18.
    const auto percent = (int) (100 * std::clamp<juce::int64> (done, 0, total) / total);

    if (! visible || percent == shownPercent)
        return;

    shownPercent = percent;
    const auto filled = percent * barWidth / 100;
    std::cerr << "\rrendering [" << juce::String::repeatedString ("#", filled)
              << juce::String::repeatedString (".", barWidth - filled) << "] " << percent << "%" << std::flush;
}

void ProgressBar::finish()
{
    update (total);

    if (visible)
        std::cerr << std::endl;
}
