#include "EditorPreferences.h"

#include <algorithm>

namespace
{
const juce::String sizeKey { "editorSizePercent" };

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

bool isOffered (int percent)
{
    const auto& sizes = EditorPreferences::sizesPercent;
    return std::find (sizes.begin(), sizes.end(), percent) != sizes.end();
}
} // namespace

EditorPreferences::EditorPreferences() : file (fileOptions()) {}

int EditorPreferences::sizePercent() const
{
    const auto stored = file.getIntValue (sizeKey, defaultSizePercent);
    return isOffered (stored) ? stored : defaultSizePercent;
}

void EditorPreferences::setSizePercent (int percent)
{
    if (! isOffered (percent))
        return;

    file.setValue (sizeKey, percent);
    file.saveIfNeeded();
}
