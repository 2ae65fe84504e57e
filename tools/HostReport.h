#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <iostream>

// One line per check, PASS or FAIL (SKIP for one that cannot run here, NOTE for a figure worth
// seeing), and whether all passed.
class Report
{
public:
    bool check (bool passed, const juce::String& what, const juce::String& detail = {})
    {
        std::cout << (passed ? "PASS " : "FAIL ") << what << (detail.isEmpty() ? "" : " (" + detail + ")") << std::endl;
        failures.fetch_add (passed ? 0 : 1);
        return passed;
    }

    void skip (const juce::String& what, const juce::String& why)
    {
        std::cout << "SKIP " << what << " (" << why << ")" << std::endl;
    }

    void note (const juce::String& what)
    {
        std::cout << "NOTE " << what << std::endl;
    }

    bool allPassed() const { return failures == 0; }

private:
    std::atomic<int> failures { 0 }; // a watchdog thread may report too
};
