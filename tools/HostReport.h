#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

// One line per check, PASS or FAIL, and whether all passed.
class Report
{
public:
    bool check (bool passed, const juce::String& what, const juce::String& detail = {})
    {
        std::cout << (passed ? "PASS " : "FAIL ") << what << (detail.isEmpty() ? "" : " (" + detail + ")") << std::endl;
        failures += passed ? 0 : 1;
        return passed;
    }

    bool allPassed() const { return failures == 0; }

private:
    int failures = 0;
};
