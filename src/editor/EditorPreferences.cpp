/*
 * Keeps the editor's size choice in an XML settings file. Reads fall back to the default for any
 * value not among the offered sizes, and writes refuse such values and save at once.
 */
#include "EditorPreferences.h"

#include <algorithm>
#include <cstdlib>

namespace
{
const juce::String sizeKey { "editorSizePercent" };

// Used by both constructor arguments; outside Linux and BSD the file's path also comes from these
// options.
juce::PropertiesFile::Options fileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "VARNOX";
    options.folderName = "VARNOX";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// JUCE would put a Linux settings folder straight into the home folder; users look for it in
// $XDG_CONFIG_HOME, or ~/.config without it.
juce::File settingsFile()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto* variable = std::getenv ("XDG_CONFIG_HOME");
    const auto configHome = variable != nullptr ? juce::String::fromUTF8 (variable) : juce::String();
    // An unset or relative XDG_CONFIG_HOME falls back to the user application data folder.
    const auto folder = juce::File::isAbsolutePath (configHome) ? juce::File (configHome)
                                                               : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return folder.getChildFile ("VARNOX").getChildFile ("VARNOX.settings");
   #else
    return fileOptions().getDefaultFile();
   #endif
}

bool isOffered (int percent)
{
    const auto& sizes = EditorPreferences::sizesPercent;
    return std::find (sizes.begin(), sizes.end(), percent) != sizes.end();
}
} // namespace

EditorPreferences::EditorPreferences() : file (settingsFile(), fileOptions()) {}

int EditorPreferences::sizePercent() const
{
    const auto stored = file.getIntValue (sizeKey, defaultSizePercent);
    // A hand-edited 110, for example, reads as 100.
    return isOffered (stored) ? stored : defaultSizePercent;
}

void EditorPreferences::setSizePercent (int percent)
{
    // Unoffered sizes are dropped silently, so this method never writes one to the file.
    if (! isOffered (percent))
        return;

    file.setValue (sizeKey, percent);
    file.saveIfNeeded();
}
