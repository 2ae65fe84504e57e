#pragma once

#include <optional>

// How a message-thread timer paces itself: a frame while something changes, and a fifth of a
// second once a second has passed without a change, so that an idle plug-in hardly wakes the
// message thread. A change shows within a frame, or within a fifth of a second after a rest.
class TimerPace
{
public:
    static constexpr int framePeriodMs = 33;
    static constexpr int restingPeriodMs = 200;
    static constexpr int quietTicksBeforeResting = 30;

    bool isResting() const { return quietTicks >= quietTicksBeforeResting; }

    // Counts a tick, active when something changed: the period the timer takes from now on when
    // it changes with this tick, else nothing.
    std::optional<int> tick (bool active)
    {
        if (active)
        {
            const auto wasResting = isResting();
            quietTicks = 0;
            return wasResting ? std::optional<int> (framePeriodMs) : std::nullopt;
        }

        if (! isResting() && ++quietTicks == quietTicksBeforeResting)
            return restingPeriodMs;

        return std::nullopt;
    }

private:
    int quietTicks = 0;
};
