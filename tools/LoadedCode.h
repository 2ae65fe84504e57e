#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

struct CodeRange
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    juce::String name; // a function's mangled name; empty for a whole object's code

    bool contains (const void* address) const
    {
        const auto value = reinterpret_cast<std::uintptr_t> (address);
        return value >= start && value < end;
    }
};

// Where, in this process, the functions of a loaded shared object lie whose mangled names are
// chosen by the given test (their cold parts are separate functions, named with a suffix). The
// object is the one loaded from inside the given folder; the functions are found through its
// symbol table, which plug-ins keep unless stripped.
std::vector<CodeRange> findLoadedFunctions (const juce::File& folder, bool (*isWanted) (const juce::String& mangledName));

// The executable segments of that object.
std::vector<CodeRange> findLoadedCode (const juce::File& folder);

// The executable segments of the dynamic loader (ld-linux).
std::vector<CodeRange> findDynamicLoaderCode();

// The readable name of the function among the given ones that holds an address, or the address.
juce::String nameOfFunctionAt (const std::vector<CodeRange>& functions, const void* address);
