#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

// Anything that stops a render, with the exit code it ends the program with. Thrown rather
// than returned: whatever is half done (a temporary output file) cleans up as the stack unwinds.
class RenderError : public std::runtime_error
{
public:
    static constexpr int fileProblem = 1;
    static constexpr int usageProblem = 2;
    static constexpr int interrupted = 130;

    RenderError (int code, const juce::String& message)
        : std::runtime_error (message.toStdString()), exitCode (code)
    {
    }

    const int exitCode;
};

inline RenderError usageError (const juce::String& message)
{
    return { RenderError::usageProblem, message };
}

inline RenderError fileError (const juce::String& message)
{
    return { RenderError::fileProblem, message };
}

inline juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}

inline juce::String quoted (const juce::File& file)
{
    return quoted (file.getFullPathName());
}
