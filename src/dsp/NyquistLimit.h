#pragma once

#include <algorithm>

// A filter designed at or above half the sample rate is unstable, so every corner and centre
// frequency is kept just under it (and at 1 Hz or more). A NaN frequency stays NaN, so the
// caller's guard against unusable coefficients still sees it.
inline double limitBelowNyquist (double frequency, double sampleRate)
{
    return std::min (std::max (frequency, 1.0), 0.4999 * sampleRate);
}
